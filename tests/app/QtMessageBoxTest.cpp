// The Qt message box: caption, text, icon, buttons, default button and answers.
#include "platform/qt/QtMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

struct CShownBox {
    QString szTitle;
    QString szText;
    QMessageBox::Icon nIcon = QMessageBox::NoIcon;
    QStringList xButtons;
    QString szDefault;
};

// Shows one box, looks at it, and answers with the button of that text (or Esc).
int ShowAndAnswer(UINT nType, const QString& szAnswer, CShownBox* pShown) {
    // The zero-delay timer fires only once MessageBox has entered its modal loop, so the callback
    // finds the box as the active modal widget; the pointer and answer captured by copy stay valid
    // because MessageBox returns only after the callback has closed the box.
    QTimer::singleShot(0, [=] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        pShown->szTitle = pBox->windowTitle();
        pShown->szText = pBox->text();
        pShown->nIcon = pBox->icon();
        for (QAbstractButton* pButton : pBox->buttons()) pShown->xButtons << pButton->text();
        // Sorted so the comparison does not depend on the order in which the box lays out its
        // buttons.
        pShown->xButtons.sort();
        if (pBox->defaultButton() != nullptr) pShown->szDefault = pBox->defaultButton()->text();
        // An empty answer presses Escape instead of clicking, so the cases below check what Esc
        // maps to: Cancel where the box has one, OK for an OK-only box.
        if (szAnswer.isEmpty()) {
            QKeyEvent xEsc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(pBox, &xEsc);
            return;
        }
        // The answer has to be the text of one of the box's buttons, so that the box gets closed
        // and MessageBox returns.
        for (QAbstractButton* pButton : pBox->buttons()) {
            if (pButton->text() == szAnswer) pButton->click();
        }
    });
    return MessageBox(nullptr, u"Address Tree \"x\" wasn't save.", u"Query", nType);
}

TEST(QtMessageBox, ShowsTheStyleAndAnswersTheButtonPressed) {
    InstallQtMessageBoxHandler();
    CShownBox xShown;
    // MB_DEFBUTTON2 picks the second of Yes, No and Cancel, so No has to be the default button
    // even though Yes is the one pressed.
    EXPECT_EQ(ShowAndAnswer(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, QStringLiteral("Yes"), &xShown), IDYES);
    EXPECT_EQ(xShown.szTitle, QStringLiteral("Query"));
    EXPECT_EQ(xShown.szText, QStringLiteral("Address Tree \"x\" wasn't save."));
    EXPECT_EQ(xShown.nIcon, QMessageBox::Question);
    EXPECT_EQ(xShown.xButtons, (QStringList{"Cancel", "No", "Yes"}));
    EXPECT_EQ(xShown.szDefault, QStringLiteral("No"));

    struct {
        UINT nType;
        QString szAnswer;  // empty: Esc
        int nWant;
        QMessageBox::Icon nIcon;
    } xCases[] = {
        {MB_OKCANCEL | MB_ICONINFORMATION, QString(), IDCANCEL, QMessageBox::Information},
        {MB_OK | MB_ICONERROR, QString(), IDOK, QMessageBox::Critical},
        {MB_CANCELTRYCONTINUE | MB_ICONWARNING, QStringLiteral("Try Again"), IDTRYAGAIN, QMessageBox::Warning},
        {MB_ABORTRETRYIGNORE, QStringLiteral("Ignore"), IDIGNORE, QMessageBox::NoIcon},
    };
    for (const auto& xCase : xCases) {
        CShownBox xBox;
        EXPECT_EQ(ShowAndAnswer(xCase.nType, xCase.szAnswer, &xBox), xCase.nWant) << xCase.nType;
        EXPECT_EQ(xBox.nIcon, xCase.nIcon) << xCase.nType;
    }
    SetMessageBoxHandler(nullptr);
}

// The handler is called straight from a worker thread, where no window is shown; the answer is
// then the default button, here No through MB_DEFBUTTON2.
TEST(QtMessageBox, AnotherThreadGetsTheDefaultAnswerWithoutAWindow) {
    int nAnswer = 0;
    std::thread xWorker([&] {
        CMessageBoxRequest xRequest;
        xRequest.szCaption = u"Tavelin";
        xRequest.szText = u"from a worker";
        xRequest.nType = MB_YESNO | MB_DEFBUTTON2;
        nAnswer = QtMessageBoxHandler(xRequest);
    });
    xWorker.join();
    EXPECT_EQ(nAnswer, IDNO);
}

}  // namespace
