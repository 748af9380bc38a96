// Text widths in pixels and the window-text mark, on real widgets and fonts.
#include "common/CommonUiFormat.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// GetTextExtentInFont measures the text in the given font against the widget and returns its width
// in pixels; it also writes that width to nCx and the font's line height to nCy. A larger font or
// a longer text must give a wider result.
TEST(CommonUiFormat, Extents) {
    QWidget xWnd;
    QFont xFont(QStringLiteral("DejaVu Sans"), 10);
    QFont xBig(QStringLiteral("DejaVu Sans"), 30);
    int nCx = -1, nCy = -1;
    int nWidth = GetTextExtentInFont(&xWnd, u"Tavelin", &xFont, &nCx, &nCy);
    ASSERT_GT(nWidth, 0);
    EXPECT_EQ(nCx, nWidth);
    EXPECT_EQ(nCy, QFontMetrics(xFont, &xWnd).height());
    EXPECT_GT(GetTextExtentInFont(&xWnd, u"Tavelin", &xBig, nullptr, nullptr), nWidth);
    EXPECT_GT(GetTextExtentInFont(&xWnd, u"Tavelin Tavelin", &xFont, nullptr, nullptr), nWidth);

    // Both outputs are reset to -1 so that the checks below show that a null widget, a null font
    // or an empty text returns 0 and writes neither output.
    nCx = nCy = -1;
    EXPECT_EQ(GetTextExtentInFont(nullptr, u"x", &xFont, &nCx, &nCy), 0);
    EXPECT_EQ(GetTextExtentInFont(&xWnd, u"x", nullptr, &nCx, &nCy), 0);
    EXPECT_EQ(GetTextExtentInFont(&xWnd, CString(), &xFont, &nCx, &nCy), 0);
    EXPECT_EQ(nCx, -1);
    EXPECT_EQ(nCy, -1);

    // GetTextWidth measures with the widget's own font, so once the widget uses xBig it must equal
    // the extent in xBig.
    xWnd.setFont(xBig);
    EXPECT_EQ(GetTextWidth(&xWnd, u"Tavelin"), GetTextExtentInFont(&xWnd, u"Tavelin", &xBig, nullptr, nullptr));
    EXPECT_EQ(GetTextWidth(nullptr, u"Tavelin"), 0);

    int nOut = -1;
    QFontMetrics xMetrics(xFont, &xWnd);
    EXPECT_EQ(GetFontHeight(&xWnd, &xFont, &nOut), xMetrics.height());
    // The third output of GetFontHeight is the font's leading plus its widest character, not a
    // height.
    EXPECT_EQ(nOut, xMetrics.leading() + xMetrics.maxWidth());
    nOut = -1;
    EXPECT_EQ(GetFontHeight(&xWnd, nullptr, &nOut), 0);
    EXPECT_EQ(GetFontHeight(nullptr, &xFont, &nOut), 0);
    EXPECT_EQ(nOut, -1);
}

TEST(CommonUiFormat, PadToPixels) {
    QWidget xWnd;
    QFont xFont(QStringLiteral("DejaVu Sans"), 10);
    int nShort = GetTextExtentInFont(&xWnd, u"ab", &xFont, nullptr, nullptr);
    ASSERT_GT(nShort, 0);

    // The target is 20 pixels more than "ab" takes, so padding must add blanks after the text
    // until it is at least that wide.
    CString szPadded = PadTextToPixels(u"ab", 0, nShort + 20, &xWnd, &xFont);
    int nPadded = GetTextExtentInFont(&xWnd, szPadded, &xFont, nullptr, nullptr);
    EXPECT_GE(nPadded, nShort + 20);
    EXPECT_EQ(szPadded.Left(2), CString(u"ab"));
    EXPECT_EQ(szPadded.Mid(2), CString(u' ', szPadded.GetLength() - 2));
    // One blank fewer would not be wide enough.
    EXPECT_LT(GetTextExtentInFont(&xWnd, szPadded.Left(szPadded.GetLength() - 1), &xFont, nullptr, nullptr),
              nShort + 20);

    // A count of 3 cuts "abcdef" to "abc"; the 1-pixel target is already met, so no blanks are
    // added.
    EXPECT_EQ(PadTextToPixels(u"abcdef", 3, 1, &xWnd, &xFont), CString(u"abc"));  // wide enough already
    // With no widget the pixel target is not used: the text is padded with blanks to 4 characters
    // and gains a leading @, as it does with no font on the next line.
    EXPECT_EQ(PadTextToPixels(u"ab", 4, 0, nullptr, &xFont), CString(u"@ab  "));
    EXPECT_EQ(PadTextToPixels(u"ab", 0, 100, &xWnd, nullptr), CString(u"@ab"));
    EXPECT_EQ(PadTextToPixels(CString(), 0, 100, &xWnd, &xFont), CString());
}

// FALSE removes every mark character, so both '!' go from "a!b!"; TRUE appends the mark once. A
// label with no text stays empty, a dialog's title takes the mark, and the null call only has to
// return.
TEST(CommonUiFormat, MarkWindowText) {
    QWidget xDialog;
    QLineEdit xEdit(&xDialog);
    xEdit.setText(QStringLiteral("a!b!"));
    MarkWindowText(FALSE, &xEdit, u'!');
    EXPECT_EQ(xEdit.text(), QStringLiteral("ab"));
    MarkWindowText(TRUE, &xEdit, u'*');
    EXPECT_EQ(xEdit.text(), QStringLiteral("ab*"));

    QLabel xLabel(&xDialog);
    MarkWindowText(TRUE, &xLabel, u'*');
    EXPECT_TRUE(xLabel.text().isEmpty());
    xDialog.setWindowTitle(QStringLiteral("Tavelin"));
    MarkWindowText(TRUE, &xDialog, u'*');
    EXPECT_EQ(xDialog.windowTitle(), QStringLiteral("Tavelin*"));
    MarkWindowText(TRUE, nullptr, u'*');
}

}  // namespace
