#include "platform/qt/DialogControls.h"

#include "platform/qt/ComboBox.h"
#include "platform/qt/GroupBoxStyle.h"
#include "platform/qt/ImageResources.h"
#include "platform/qt/QtText.h"
#include "platform/qt/StaticText.h"
#include "platform/qt/TreeCtrl.h"
#include "platform/qt/UpDownCtrl.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QValidator>

#include <vector>

namespace {

// A single-line field holds no line breaks, whatever is pasted into it: each CR, LF or CR LF
// becomes one blank, so a pasted text stays on one line (a name written as one line of a
// project file) and loses nothing else.
class CSingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& szInput, int& nPos) const override {
        for (int i = 0; i < szInput.size(); ++i) {
            if (szInput[i] != u'\r' && szInput[i] != u'\n') continue;
            int nBreak = szInput[i] == u'\r' && i + 1 < szInput.size() && szInput[i + 1] == u'\n' ? 2 : 1;
            szInput.replace(i, nBreak, u' ');
            if (nPos > i) nPos -= nBreak - 1;
        }
        return Acceptable;
    }
};

QLabel* CreateStatic(const DLG_ITEM& xItem, QWidget* pParent) {
    auto* pLabel = new CStaticText(ToQString(xItem.szText), pParent);
    pLabel->setTextFormat(Qt::PlainText);
    DWORD dwType = xItem.dwStyle & SS_TYPEMASK;
    Qt::Alignment nAlign = Qt::AlignLeft;
    if (dwType == SS_CENTER) nAlign = Qt::AlignHCenter;
    if (dwType == SS_RIGHT) nAlign = Qt::AlignRight;
    pLabel->setAlignment(nAlign | Qt::AlignTop);
    pLabel->setWordWrap(dwType != SS_LEFTNOWORDWRAP);
    if ((xItem.dwStyle & SS_SUNKEN) != 0) pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return pLabel;
}

QLineEdit* CreateEdit(const DLG_ITEM& xItem, QWidget* pParent) {
    auto* pEdit = new QLineEdit(ToQString(xItem.szText), pParent);
    pEdit->setReadOnly((xItem.dwStyle & ES_READONLY) != 0);
    pEdit->setValidator(new CSingleLineValidator(pEdit));
    if ((xItem.dwStyle & ES_CENTER) != 0) pEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if ((xItem.dwStyle & ES_RIGHT) != 0) pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return pEdit;
}

QLabel* CreatePicture(const DLG_ITEM& xItem, QWidget* pParent) {
    auto* pLabel = new QLabel(pParent);
    QPixmap xPixmap =
        xItem.nKind == DLGK_ICON ? LoadIconResource(xItem.nImageId).pixmap(32, 32) : LoadBitmapResource(xItem.nImageId);
    pLabel->setPixmap(xPixmap);
    return pLabel;
}

// Tab visits only the controls whose template gives them a tab stop; one without still takes the
// focus by a click (a read-only field whose text can be selected and copied). Controls that
// never hold the focus (texts, frames, pictures, bars) keep it so, tab stop or not.
void ApplyTabStop(QWidget* pWidget, DWORD dwStyle) {
    const Qt::FocusPolicy nPolicy = pWidget->focusPolicy();
    if (nPolicy == Qt::NoFocus) return;
    if ((dwStyle & WS_TABSTOP) != 0) {
        pWidget->setFocusPolicy(static_cast<Qt::FocusPolicy>(nPolicy | Qt::StrongFocus));
    } else if ((nPolicy & Qt::TabFocus) != 0) {
        pWidget->setFocusPolicy(Qt::ClickFocus);
    }
}

QWidget* CreateWidget(const DLG_ITEM& xItem, QWidget* pParent) {
    QString szText = ToQString(xItem.szText);
    switch (xItem.nKind) {
        case DLGK_STATIC:
            return CreateStatic(xItem, pParent);
        case DLGK_EDIT:
            return CreateEdit(xItem, pParent);
        case DLGK_BUTTON: {
            auto* pButton = new QPushButton(szText, pParent);
            // The dialog handles Enter itself: Qt would make some button the default one
            // where the template has none, and Enter must then issue IDOK.
            pButton->setAutoDefault(false);
            pButton->setDefault((xItem.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            return pButton;
        }
        case DLGK_CHECKBOX: {
            auto* pCheck = new QCheckBox(szText, pParent);
            if ((xItem.dwStyle & BS_LEFTTEXT) != 0) pCheck->setLayoutDirection(Qt::RightToLeft);
            return pCheck;
        }
        case DLGK_GROUPBOX: {
            auto* pGroup = new QGroupBox(szText, pParent);
            pGroup->setStyle(GroupBoxStyle());
            // Only a frame: the controls inside it are its siblings and get the clicks.
            pGroup->setAttribute(Qt::WA_TransparentForMouseEvents);
            pGroup->setFocusPolicy(Qt::NoFocus);
            return pGroup;
        }
        case DLGK_COMBOBOX:
            return new CComboBox(pParent, xItem.dwStyle);
        case DLGK_LISTBOX: {
            auto* pList = new QListWidget(pParent);
            pList->setSortingEnabled((xItem.dwStyle & LBS_SORT) != 0);
            return pList;
        }
        case DLGK_TREEVIEW:
            return new CTreeCtrl(pParent, xItem.dwStyle);
        case DLGK_PROGRESS: {
            auto* pProgress = new QProgressBar(pParent);
            pProgress->setRange(0, 100);
            pProgress->setValue(0);
            pProgress->setTextVisible(false);
            return pProgress;
        }
        case DLGK_UPDOWN:
            return new CUpDownCtrl(pParent, xItem.dwStyle);
        case DLGK_ICON:
        case DLGK_BITMAP:
            return CreatePicture(xItem, pParent);
    }
    return new QWidget(pParent);
}

}  // namespace

QWidget* CreateDialogControl(const DLG_ITEM& xItem, QWidget* pParent, const CDialogUnits& xUnits) {
    QWidget* pWidget = CreateWidget(xItem, pParent);
    pWidget->setObjectName(QString::number(xItem.nId));
    QRect xRect = xUnits.ToPixels(xItem.x, xItem.y, xItem.cx, xItem.cy);
    if (xItem.nKind == DLGK_COMBOBOX) {
        xRect.setHeight(pWidget->sizeHint().height());
    } else if (xItem.nKind == DLGK_ICON || xItem.nKind == DLGK_BITMAP) {
        QPixmap xPixmap = static_cast<QLabel*>(pWidget)->pixmap();
        if (!xPixmap.isNull()) xRect.setSize(xPixmap.size());
    }
    pWidget->setGeometry(xRect);
    ApplyTabStop(pWidget, xItem.dwStyle);
    if ((xItem.dwStyle & WS_DISABLED) != 0) pWidget->setEnabled(false);
    return pWidget;
}

void CreateDialogControls(const DLG_TEMPLATE& xTemplate, QWidget* pParent, const CDialogUnits& xUnits) {
    std::vector<QWidget*> xGroups;
    for (int i = 0; i < xTemplate.nItems; ++i) {
        QWidget* pWidget = CreateDialogControl(xTemplate.pItems[i], pParent, xUnits);
        if (xTemplate.pItems[i].nKind == DLGK_GROUPBOX) xGroups.push_back(pWidget);
    }
    // Frames are drawn beneath the controls they surround.
    for (QWidget* pGroup : xGroups) pGroup->lower();
}
