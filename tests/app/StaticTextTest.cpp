// Static texts of the dialogs: wrapped at blanks, never cut through a line or a word; and the
// firmware dialog's file label, which shows a reader's error text with its path.
#include "platform/qt/StaticText.h"

#include "platform/qt/QtText.h"
#include "platform/qt/WindowText.h"
#include "res/Resource.h"
#include "tests/app/FirmwareTestKit.h"

#include <QDialog>
#include <QFontMetrics>

#include <string>
#include <vector>

namespace {

const QChar kEllipsis(0x2026);

TEST(StaticText, LinesWrapAtBlanksAndShortenOnlyWhatCannotFit) {
    QFontMetrics xMetrics(QApplication::font());
    const int nLine = xMetrics.height();
    const int nWidth = xMetrics.horizontalAdvance(QStringLiteral("alpha beta"));
    struct {
        const char* szText;
        int nLines;  // the height given, in lines
        bool bWrap;
        std::vector<std::string> xWant;
    } xCases[] = {
        {"alpha beta", 1, true, {"alpha beta"}},
        {"alpha beta gamma", 2, true, {"alpha beta", "gamma"}},
        {"alpha  beta nu eta", 3, true, {"alpha beta", "nu eta"}},
        {"alpha\r\nbeta nu", 3, true, {"alpha", "beta nu"}},
        {"alpha\n\nbeta", 3, true, {"alpha", "", "beta"}},
        {"", 1, true, {""}},
        // A height below one line still shows one.
        {"alpha", 0, true, {"alpha"}},
    };
    for (const auto& xCase : xCases) {
        bool bShortened = true;
        QStringList xLines = FitStaticText(QString::fromUtf8(xCase.szText), xMetrics, nWidth, xCase.nLines * nLine,
                                           xCase.bWrap, &bShortened);
        std::vector<std::string> xGot;
        for (const QString& szLine : xLines) xGot.push_back(szLine.toStdString());
        EXPECT_EQ(xGot, xCase.xWant) << xCase.szText;
        EXPECT_FALSE(bShortened) << xCase.szText;
    }
    // Two lines in the height of one run together: the text fits the width but not as laid out.
    bool bShortened = false;
    EXPECT_EQ(FitStaticText(QStringLiteral("alpha\nbeta"), xMetrics, nWidth, nLine, true, &bShortened),
              QStringList{QStringLiteral("alpha beta")});
    EXPECT_TRUE(bShortened);

    // A word wider than the control keeps its start and its end.
    QString szPath = QStringLiteral("/home/user/firmware/releases/temrin-3.4.hex");
    QStringList xLines = FitStaticText(QStringLiteral("File ") + szPath + QStringLiteral(" ok"), xMetrics, nWidth,
                                       3 * nLine, true, &bShortened);
    EXPECT_TRUE(bShortened);
    ASSERT_EQ(xLines.size(), 3);
    EXPECT_EQ(xLines[0], QStringLiteral("File"));
    EXPECT_TRUE(xLines[1].startsWith(QStringLiteral("/h"))) << xLines[1].toStdString();
    EXPECT_TRUE(xLines[1].endsWith(QStringLiteral("ex"))) << xLines[1].toStdString();
    EXPECT_TRUE(xLines[1].contains(kEllipsis));
    EXPECT_EQ(xLines[2], QStringLiteral("ok"));

    // More lines than the height holds: the last one that fits ends the text with an ellipsis.
    bShortened = false;
    xLines =
        FitStaticText(QStringLiteral("alpha beta gamma delta epsilon"), xMetrics, nWidth, 2 * nLine, true, &bShortened);
    EXPECT_TRUE(bShortened);
    ASSERT_EQ(xLines.size(), 2);
    EXPECT_EQ(xLines[0], QStringLiteral("alpha beta"));
    EXPECT_TRUE(xLines[1].startsWith(QStringLiteral("gamma"))) << xLines[1].toStdString();
    EXPECT_TRUE(xLines[1].endsWith(kEllipsis)) << xLines[1].toStdString();

    // Without wrapping each paragraph is one line, shortened at its end.
    bShortened = false;
    xLines = FitStaticText(QStringLiteral("alpha beta gamma\nbeta"), xMetrics, nWidth, 3 * nLine, false, &bShortened);
    EXPECT_TRUE(bShortened);
    ASSERT_EQ(xLines.size(), 2);
    EXPECT_TRUE(xLines[0].startsWith(QStringLiteral("alpha"))) << xLines[0].toStdString();
    EXPECT_TRUE(xLines[0].endsWith(kEllipsis));
    EXPECT_EQ(xLines[1], QStringLiteral("beta"));

    for (const QString& szLine : xLines) EXPECT_LE(xMetrics.horizontalAdvance(szLine), nWidth);
}

using FirmwareFileLabel = CFirmwareDlgTest;

// The label's lines, checked to fit its width and height.
QStringList ShownLines(CStaticText* pLabel) {
    QStringList xLines = pLabel->DisplayLines();
    QFontMetrics xMetrics(pLabel->font());
    EXPECT_LE(static_cast<int>(xLines.size()) * xMetrics.height(), pLabel->contentsRect().height());
    for (const QString& szLine : xLines) {
        EXPECT_LE(xMetrics.horizontalAdvance(szLine), pLabel->contentsRect().width()) << szLine.toStdString();
    }
    return xLines;
}

TEST_F(FirmwareFileLabel, ALongErrorIsShownWholeAndALongNameLosesItsMiddle) {
    OpenLink();
    ASSERT_TRUE(m_pDlg->Create());
    auto* pLabel = dynamic_cast<CStaticText*>(m_pDlg->GetDlgItem(IDC_FW_HEXFILE));
    ASSERT_NE(pLabel, nullptr);

    // The reader's error names the file with its whole path: two or three lines, all of them.
    // The label shows it while its box is open (a scripted box closes at once, so the test
    // puts the text back).
    m_xDir.MakeDir("new firmware");
    std::string szRow = MakeHexRecord(0, 0, "0123456789ABCDEF");
    szRow[szRow.size() - 1] = szRow.back() == '0' ? '1' : '0';
    PlanFile("new firmware/temrin release 3.4.hex", szRow + "\r\n:00000001FF\r\n");
    Click(IDC_FW_OPENHEX);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    const QString szBox = ToQString(m_xBoxes.GetAt(0).szText);
    const QString szError = szBox.mid(szBox.indexOf(QStringLiteral("Error message: ")) + 15);
    ASSERT_TRUE(szError.contains(QStringLiteral("bad crc"))) << szError.toStdString();
    ::SetWindowText(pLabel, FromQString(szError));
    QFontMetrics xMetrics(pLabel->font());
    int nWidth = pLabel->contentsRect().width();
    for (const QString& szWord : szError.split(u' ')) {
        if (xMetrics.horizontalAdvance(szWord) > nWidth)
            GTEST_SKIP() << "the test folder's path is wider than the label";
    }
    QStringList xLines = ShownLines(pLabel);
    EXPECT_GE(xLines.size(), 2);
    EXPECT_LE(xLines.size(), 3);
    EXPECT_EQ(xLines.join(u' '), szError);

    // A file name wider than the label shows its start and its extension; the label keeps it all.
    std::string szName = "temrin-firmware-" + std::string(150, 'x') + "-release.hex";
    PlanFile(szName, MakeFirmwareText("3.4", "Temrin", 2));
    Click(IDC_FW_OPENHEX);
    EXPECT_EQ(Text(IDC_FW_HEXFILE), szName);
    xLines = ShownLines(pLabel);
    ASSERT_EQ(xLines.size(), 1);
    EXPECT_TRUE(xLines[0].startsWith(QStringLiteral("temrin-firmware-"))) << xLines[0].toStdString();
    EXPECT_TRUE(xLines[0].endsWith(QStringLiteral("-release.hex"))) << xLines[0].toStdString();
    EXPECT_TRUE(xLines[0].contains(kEllipsis));

    m_pDlg->GetWindowWidget()->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(SavePicture(m_pDlg->GetWindowWidget(), "firmware-dialog-long-name.png"));
    ::SetWindowText(pLabel, FromQString(szError));
    EXPECT_TRUE(SavePicture(m_pDlg->GetWindowWidget(), "firmware-dialog-error.png"));
}

}  // namespace
