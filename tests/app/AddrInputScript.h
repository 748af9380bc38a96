#pragma once
// Answers the address-input dialogs (template 137) that a command opens: while it lives it
// watches for such a dialog in every modal loop, notes what the dialog shows, then applies
// the next planned answer (type into the enabled fields, press the arrows, press OK or
// Cancel or close it). A dialog that stays open after OK (a refused entry) takes the next answer. A
// dialog that opens when no answer is left is cancelled and counted as unexpected.

#include "platform/MessageBox.h"
#include "platform/Types.h"
#include "platform/qt/UpDownCtrl.h"
#include "res/Resource.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <optional>
#include <string>
#include <vector>

// One answer. Fields left unset are not touched; nSteps presses the up (positive) or down
// (negative) arrow that many times after the typing. nButton is IDOK, IDCANCEL or IDCLOSE
// (the close box).
struct CAddrAnswer {
    std::optional<std::string> szNumber;
    std::optional<std::string> szName;
    int nButton = IDOK;
    int nSteps = 0;
};

// What a dialog showed when an answer came to it.
struct CAddrSeen {
    std::string szCaption;
    std::string szNumber;
    std::string szName;
    bool bNumberEnabled = false;
    bool bSpinEnabled = false;
    bool bNameEnabled = false;
    int nLower = 0;
    int nUpper = 0;
    int nPos = 0;
    // The number after the arrows were pressed.
    std::string szNumberAfterSteps;
};

inline CAddrAnswer AnswerOk(std::optional<std::string> szNumber = std::nullopt,
                            std::optional<std::string> szName = std::nullopt) {
    return CAddrAnswer{std::move(szNumber), std::move(szName), IDOK, 0};
}
inline CAddrAnswer AnswerCancel() { return CAddrAnswer{std::nullopt, std::nullopt, IDCANCEL, 0}; }

class CAddrInputScript {
public:
    explicit CAddrInputScript(std::vector<CAddrAnswer> xAnswers = {}) : m_xAnswers(xAnswers.begin(), xAnswers.end()) {
        m_xTimer.setInterval(2);
        QObject::connect(&m_xTimer, &QTimer::timeout, [this] { Tick(); });
        m_xTimer.start();
    }
    CAddrInputScript(const CAddrInputScript&) = delete;
    CAddrInputScript& operator=(const CAddrInputScript&) = delete;

    void Plan(const CAddrAnswer& xAnswer) { m_xAnswers.push_back(xAnswer); }
    int GetLeft() const { return static_cast<int>(m_xAnswers.size()); }
    int GetUnexpected() const { return m_nUnexpected; }
    const std::vector<CAddrSeen>& Seen() const { return m_xSeen; }
    const CAddrSeen& SeenAt(size_t n) const {
        static const CAddrSeen s_xNone;
        return n < m_xSeen.size() ? m_xSeen[n] : s_xNone;
    }

private:
    static std::string Text(QWidget* pWidget) {
        auto* pEdit = qobject_cast<QLineEdit*>(pWidget);
        return pEdit != nullptr ? pEdit->text().toStdString() : std::string();
    }

    void Tick() {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || !pModal->isVisible() || pModal->objectName() != QStringLiteral("137")) return;
        if (m_xAnswers.empty()) {
            ++m_nUnexpected;
            Press(pModal, IDCANCEL);
            return;
        }
        CAddrAnswer xAnswer = m_xAnswers.front();
        m_xAnswers.pop_front();

        auto* pNumber = pModal->findChild<QLineEdit*>(QString::number(IDC_EDIT_NUMBER));
        auto* pName = pModal->findChild<QLineEdit*>(QString::number(IDC_EDIT_NAME));
        auto* pSpin = dynamic_cast<CUpDownCtrl*>(pModal->findChild<QWidget*>(QString::number(IDC_SPIN_NUMBER)));
        CAddrSeen xSeen;
        xSeen.szCaption = pModal->windowTitle().toStdString();
        xSeen.szNumber = Text(pNumber);
        xSeen.szName = Text(pName);
        xSeen.bNumberEnabled = pNumber != nullptr && pNumber->isEnabled();
        xSeen.bNameEnabled = pName != nullptr && pName->isEnabled();
        xSeen.bSpinEnabled = pSpin != nullptr && pSpin->isEnabled();
        if (pSpin != nullptr) {
            pSpin->GetRange32(xSeen.nLower, xSeen.nUpper);
            xSeen.nPos = pSpin->GetPos32();
        }

        // As a user can: nothing is typed into a disabled field.
        if (xAnswer.szNumber && xSeen.bNumberEnabled) pNumber->setText(QString::fromStdString(*xAnswer.szNumber));
        if (xAnswer.szName && xSeen.bNameEnabled) pName->setText(QString::fromStdString(*xAnswer.szName));
        for (int i = 0; xSeen.bSpinEnabled && i < xAnswer.nSteps; ++i) pSpin->Step(+1);
        for (int i = 0; xSeen.bSpinEnabled && i < -xAnswer.nSteps; ++i) pSpin->Step(-1);
        xSeen.szNumberAfterSteps = Text(pNumber);
        m_xSeen.push_back(xSeen);
        Press(pModal, xAnswer.nButton);
    }

    static void Press(QWidget* pModal, int nButton) {
        if (nButton == IDCLOSE) {
            pModal->close();
            return;
        }
        auto* pButton = pModal->findChild<QPushButton*>(QString::number(nButton));
        if (pButton != nullptr) pButton->click();
    }

    std::deque<CAddrAnswer> m_xAnswers;
    std::vector<CAddrSeen> m_xSeen;
    int m_nUnexpected = 0;
    QTimer m_xTimer;
};
