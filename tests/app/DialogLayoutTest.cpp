// Every dialog as the program shows it, laid out with the tests' fonts: no control's text needs
// more room than its rectangle gives, no two controls overlap that the template keeps apart,
// and the controls inside a group box stay clear of its frame line and its title.
#include "app/AboutDlg.h"
#include "app/AddrDialog.h"
#include "app/AddrTreeDlg.h"
#include "app/FirmwareDlg.h"

#include "platform/MessageBoxScript.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/StaticText.h"
#include "res/Resource.h"
#include "res/Resources.h"
#include "tests/app/AppTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Describe(const QRect& xRect) {
    std::ostringstream xOut;
    xOut << "(" << xRect.x() << "," << xRect.y() << " " << xRect.width() << "x" << xRect.height() << ")";
    return xOut.str();
}

// The room a control's text needs and the room the control gives it, in pixels; an empty need
// for a control without text. bShortened: the control draws less than its whole text.
struct CTextRoom {
    QString szText;
    QSize xNeed;
    QSize xHave;
    bool bShortened = false;
};

CTextRoom TextRoom(QWidget* pWidget) {
    QFontMetrics xMetrics(pWidget->font());
    QStyle* pStyle = pWidget->style();
    auto fnLine = [&](const QString& szText) { return QSize(xMetrics.horizontalAdvance(szText), xMetrics.height()); };
    if (auto* pStatic = dynamic_cast<CStaticText*>(pWidget)) {
        if (pStatic->text().isEmpty() || !pStatic->pixmap().isNull()) return {};
        // Measured by the fitting the control draws with: its lines, and whether it had to
        // shorten a word or the text to make them fit.
        bool bShortened = false;
        QStringList xLines = pStatic->DisplayLines(&bShortened);
        int nWidest = 0;
        for (const QString& szLine : xLines) nWidest = std::max(nWidest, xMetrics.horizontalAdvance(szLine));
        QSize xNeed(nWidest, static_cast<int>(xLines.size()) * xMetrics.height());
        return {pStatic->text(), xNeed, pStatic->contentsRect().size(), bShortened};
    }
    if (auto* pCheck = qobject_cast<QCheckBox*>(pWidget)) {
        QStyleOptionButton xOption;
        xOption.initFrom(pCheck);
        xOption.text = pCheck->text();
        QRect xHave = pStyle->subElementRect(QStyle::SE_CheckBoxContents, &xOption, pCheck);
        return {pCheck->text(), fnLine(pCheck->text()), xHave.size()};
    }
    if (auto* pButton = qobject_cast<QPushButton*>(pWidget)) {
        QStyleOptionButton xOption;
        xOption.initFrom(pButton);
        xOption.text = pButton->text();
        QRect xHave = pStyle->subElementRect(QStyle::SE_PushButtonContents, &xOption, pButton);
        return {pButton->text(), fnLine(pButton->text()), xHave.size()};
    }
    if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget)) {
        // The title with a character's room on either side, within the frame's width.
        QSize xNeed = fnLine(pGroup->title());
        xNeed.rwidth() += 2 * xMetrics.averageCharWidth();
        return {pGroup->title(), xNeed, pGroup->size()};
    }
    QLineEdit* pEdit = qobject_cast<QLineEdit*>(pWidget);
    if (auto* pCombo = qobject_cast<QComboBox*>(pWidget)) pEdit = pCombo->lineEdit();
    if (pEdit != nullptr) {
        QStyleOptionFrame xOption;
        xOption.initFrom(pEdit);
        xOption.rect = pEdit->rect();
        xOption.lineWidth = pEdit->hasFrame() ? pStyle->pixelMetric(QStyle::PM_DefaultFrameWidth, &xOption, pEdit) : 0;
        QRect xHave = pStyle->subElementRect(QStyle::SE_LineEditContents, &xOption, pEdit);
        // The field keeps two pixels free on either side of its text.
        return {pEdit->text(), fnLine(pEdit->text()), QSize(xHave.width() - 4, xHave.height())};
    }
    return {};
}

// Where a group box draws its frame and its title, in its own coordinates.
void GroupParts(QGroupBox* pGroup, QRect* pFrame, QRect* pTitle) {
    QStyleOptionGroupBox xOption;
    xOption.initFrom(pGroup);
    xOption.text = pGroup->title();
    xOption.textAlignment = pGroup->alignment();
    xOption.lineWidth = 1;
    xOption.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    *pFrame = pGroup->style()->subControlRect(QStyle::CC_GroupBox, &xOption, QStyle::SC_GroupBoxFrame, pGroup);
    *pTitle = pGroup->style()->subControlRect(QStyle::CC_GroupBox, &xOption, QStyle::SC_GroupBoxLabel, pGroup);
}

struct CPlacedControl {
    const DLG_ITEM* pItem;
    QWidget* pWidget;
    QRect xTemplate;  // the template's place in pixels (a combo box as high as it is shown)
};

// Checks one dialog's laid-out controls against its template.
void CheckLayout(const CDialog& xDlg, UINT nTemplateId) {
    SCOPED_TRACE("template " + std::to_string(nTemplateId));
    const DLG_TEMPLATE* pTemplate = FindDialogTemplate(nTemplateId);
    ASSERT_NE(pTemplate, nullptr);
    CDialogUnits xUnits(xDlg.GetWindowWidget()->font());
    QWidget* pClient = nullptr;
    for (int i = 0; i < pTemplate->nItems && pClient == nullptr; ++i) {
        if (pTemplate->pItems[i].nId != IDC_STATIC) pClient = xDlg.GetDlgItem(pTemplate->pItems[i].nId)->parentWidget();
    }
    ASSERT_NE(pClient, nullptr);

    std::vector<CPlacedControl> xControls;
    for (int i = 0; i < pTemplate->nItems; ++i) {
        const DLG_ITEM& xItem = pTemplate->pItems[i];
        QRect xRect = xUnits.ToPixels(xItem.x, xItem.y, xItem.cx, xItem.cy);
        // Several controls may share IDC_STATIC: each is the one that starts at its place.
        QWidget* pWidget = nullptr;
        for (QWidget* pChild :
             pClient->findChildren<QWidget*>(QString::number(xItem.nId), Qt::FindDirectChildrenOnly)) {
            if (pWidget == nullptr || (xItem.nId == IDC_STATIC && pChild->pos() == xRect.topLeft())) pWidget = pChild;
        }
        ASSERT_NE(pWidget, nullptr) << xItem.nId;
        if (xItem.nKind == DLGK_COMBOBOX) xRect.setHeight(pWidget->height());
        xControls.push_back({&xItem, pWidget, xRect});
    }

    for (const CPlacedControl& xControl : xControls) {
        SCOPED_TRACE("control " + std::to_string(xControl.pItem->nId));
        QWidget* pWidget = xControl.pWidget;
        CTextRoom xRoom = TextRoom(pWidget);
        if (!xRoom.szText.isEmpty()) {
            EXPECT_FALSE(xRoom.bShortened) << xRoom.szText.toStdString();
            EXPECT_LE(xRoom.xNeed.width(), xRoom.xHave.width()) << xRoom.szText.toStdString();
            EXPECT_LE(xRoom.xNeed.height(), xRoom.xHave.height()) << xRoom.szText.toStdString();
        }
        if (xControl.xTemplate.bottom() < pClient->height() && xControl.xTemplate.right() < pClient->width()) {
            EXPECT_TRUE(pClient->rect().contains(pWidget->geometry())) << Describe(pWidget->geometry());
        }
    }

    for (size_t i = 0; i < xControls.size(); ++i) {
        for (size_t j = i + 1; j < xControls.size(); ++j) {
            const CPlacedControl& xA = xControls[i];
            const CPlacedControl& xB = xControls[j];
            if (xA.xTemplate.intersects(xB.xTemplate)) continue;
            EXPECT_FALSE(xA.pWidget->geometry().intersects(xB.pWidget->geometry()))
                << xA.pItem->nId << " " << Describe(xA.pWidget->geometry()) << " and " << xB.pItem->nId << " "
                << Describe(xB.pWidget->geometry());
        }
    }

    // A control that the template puts inside a group box lies inside its frame, clear of
    // the frame's lines and of the title.
    for (const CPlacedControl& xGroupControl : xControls) {
        auto* pGroup = qobject_cast<QGroupBox*>(xGroupControl.pWidget);
        if (pGroup == nullptr) continue;
        QRect xFrame, xTitle;
        GroupParts(pGroup, &xFrame, &xTitle);
        QPoint xAt = pGroup->pos();
        QRect xInside = xFrame.adjusted(1, 1, -1, -1).translated(xAt);
        xTitle.translate(xAt);
        // The title sits on the frame's top line, within the group's rectangle.
        EXPECT_TRUE(pGroup->rect().contains(xFrame)) << pGroup->title().toStdString() << Describe(xFrame);
        EXPECT_TRUE(xTitle.top() <= xFrame.top() + xAt.y() && xFrame.top() + xAt.y() <= xTitle.bottom())
            << pGroup->title().toStdString() << Describe(xTitle) << Describe(xFrame);
        for (const CPlacedControl& xControl : xControls) {
            if (xControl.pWidget == pGroup || !xGroupControl.xTemplate.contains(xControl.xTemplate)) continue;
            QRect xRect = xControl.pWidget->geometry();
            EXPECT_TRUE(xInside.contains(xRect)) << xControl.pItem->nId << Describe(xRect) << " in "
                                                 << pGroup->title().toStdString() << Describe(xInside);
            EXPECT_FALSE(xTitle.intersects(xRect))
                << xControl.pItem->nId << Describe(xRect) << " under " << pGroup->title().toStdString();
        }
    }
}

// Puts the widest texts that the program shows in these controls, then checks again.
void CheckWithWidestTexts(CDialog& xDlg, UINT nTemplateId, const std::vector<std::pair<int, const char16_t*>>& xTexts) {
    for (const auto& [nId, szText] : xTexts) xDlg.SetDlgItemText(nId, CString(szText));
    QCoreApplication::processEvents();
    CheckLayout(xDlg, nTemplateId);
}

void Show(const CDialog& xDlg) {
    xDlg.GetWindowWidget()->show();
    QCoreApplication::processEvents();
}

using DialogLayout = CAppTest;

// The four dialogs with the texts they show once opened with a converter on the line.
TEST_F(DialogLayout, NoTextIsClippedAndNoControlCoversAnother) {
    StartConverter(CSimSettings(), 1);
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xMain;
    ASSERT_TRUE(xMain.Create());
    Show(xMain);
    CheckLayout(xMain, IDD_ADDRTREE_DIALOG);
    CheckWithWidestTexts(xMain, IDD_ADDRTREE_DIALOG,
                         {{IDC_EDIT_NUMOFADDR, u"1000 (max.supp. 1000)"},
                          {IDC_EDIT_ADDRCOUNT, u"1000 / 1000"},
                          {IDC_EDIT_FWVERS, u"15.255"},
                          {IDC_COMBO_COMPORT, u"COM10"},
                          {IDC_COMBO_PORTSPEED, u"38400 b/s"},
                          {IDC_EDIT_PHYSADDR, u"15.15.255"}});

    CAboutDlg xAbout;
    ASSERT_TRUE(xAbout.Create());
    Show(xAbout);
    CheckLayout(xAbout, IDD_ABOUTBOX);
    xAbout.DestroyWindow();

    CAddrDialog xAddr;
    xAddr.m_nNumber = 255;
    xAddr.m_nMax = 255;
    xAddr.m_szName = u"Staircase light WWWW";
    xAddr.m_szCaption = u"Input new Device (0-255)";
    ASSERT_TRUE(xAddr.Create());
    Show(xAddr);
    CheckLayout(xAddr, IDD_ADDR_DIALOG);
    xAddr.DestroyWindow();

    CKNXFirmware* pFirmware = xMain.m_pKNXFirmware;
    ASSERT_NE(pFirmware, nullptr);
    ASSERT_TRUE(pFirmware->Create());
    Show(*pFirmware);
    CheckLayout(*pFirmware, IDD_FIRMWARE_DIALOG);
    CheckWithWidestTexts(*pFirmware, IDD_FIRMWARE_DIALOG,
                         {{IDC_FW_STATUS, u"Firmware uploading error - user BREAK!"},
                          {IDC_FW_MEMORY, u"65536 / 65536 B"},
                          {IDC_FW_FWVERS, u"15.255"},
                          {IDC_FW_HWVERS, u"15.255"},
                          {IDC_FW_NEWVERS, u"15.255"},
                          {IDC_FW_TARGETUNIT, u"Temrix"}});
    pFirmware->DestroyWindow();
    EXPECT_EQ(xBoxes.GetCount(), 0);
}

}  // namespace
