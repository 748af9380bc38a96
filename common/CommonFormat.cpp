/*
 * Builds display texts: fixed-length cuts and fills, float and seconds texts through printf
 * formats, and "major.minor" version texts. Version texts pass through CVersionPart.
 * ReadVersionPart parses each side of the first dot, MakeVersionText may override either part, and
 * VersionPartText prints the part back.
 */
#include "common/CommonFormat.h"

#include "platform/TextRead.h"

namespace {

// The single character that FitTextToLength puts in place of the last kept one.
const WCHAR s_chEllipsis = u'\x2026';

// A version part: "x" (any case) is absent, anything else its decimal value, which may
// even be negative ("-3.1" keeps -3).
struct CVersionPart {
    BOOL bAbsent;
    int nValue;
};

// Lower-casing first makes "X" absent as well. _wtoi reads only leading digits, so an empty part
// or "abc" is present with 0, not absent.
CVersionPart ReadVersionPart(CString szPart) {
    szPart.MakeLower();
    if (szPart == u"x") return {TRUE, 0};
    return {FALSE, _wtoi(szPart)};
}

CString VersionPartText(const CVersionPart& xPart) {
    if (xPart.bAbsent) return CString(u"x");
    CString szOut;
    szOut.Format(u"%i", xPart.nValue);
    return szOut;
}

}  // namespace

CString PadText(CString szText, int nChars) {
    if (nChars <= 0) return CString();
    CString szOut = szText.Left(nChars);
    while (szOut.GetLength() < nChars) szOut += u' ';
    return szOut;
}

CString FitTextToLength(CString szText, int nChars, BOOL bPad, BOOL bEllipsis) {
    if (nChars <= 0) return CString();
    CString szOut = szText.Left(nChars);
    // A length above nChars means the text was cut, and szOut then holds exactly nChars
    // characters, so index nChars - 1 exists. A cut text is never padded; an uncut one falls
    // through to bPad even with bEllipsis.
    if (bEllipsis && nChars < szText.GetLength()) {
        szOut.SetAt(nChars - 1, s_chEllipsis);
    } else if (bPad) {
        while (szOut.GetLength() < nChars) szOut += u' ';
    }
    return szOut;
}

CString FloatToText(float fValue, int nDecimals, BOOL bTrimZeros) {
    static const LPCWSTR s_aszFormats[] = {u"%0.0f", u"%0.1f", u"%0.2f", u"%0.3f", u"%0.4f", u"%0.5f", u"%0.6f"};
    CString szOut;
    // Any count outside 1-6, 7 say, formats with no decimals.
    szOut.Format(nDecimals >= 1 && nDecimals <= 6 ? s_aszFormats[nDecimals] : s_aszFormats[0], fValue);
    // Without a point there is no fraction to trim, so "100" keeps its zeros.
    if (!bTrimZeros || szOut.Find(u'.') < 0) return szOut;
    int nLength = szOut.GetLength();
    while (nLength > 0 && szOut[nLength - 1] == u'0') nLength--;
    if (nLength > 0 && szOut[nLength - 1] == u'.') nLength--;
    return szOut.Left(nLength);
}

CString SecondsToText(int nSeconds, int nMillis, BOOL bTrimZeros) {
    if (nSeconds < 0) return CString(u"?");
    float fSeconds = static_cast<float>(nSeconds);
    // 5 seconds and 250 ms give 5.25f, printed "5.250" or trimmed "5.25".
    if (nMillis >= 0) fSeconds += static_cast<float>(nMillis) / 1000.0f;
    if (bTrimZeros) return FloatToText(fSeconds, 3, TRUE);
    CString szOut;
    szOut.Format(u"%0.3f", fSeconds);
    return szOut;
}

int DigitToInt(WCHAR ch) { return ch >= u'0' && ch <= u'9' ? ch - u'0' : 0; }

CString MakeVersionText(CString szVersion, int nMajor, int nMinor) {
    // "1" has no dot and becomes "x.x", so a lone number is lost. After this, nDot is always
    // found.
    if (szVersion.Find(u'.') < 0) szVersion = u"x.x";
    int nDot = szVersion.Find(u'.');
    CVersionPart xMajor = ReadVersionPart(szVersion.Left(nDot));
    CVersionPart xMinor = ReadVersionPart(szVersion.Mid(nDot + 1));
    // "2.x" with nMinor 7 gives "2.7"; a negative argument keeps the parsed part.
    if (nMajor >= 0) xMajor = {FALSE, nMajor};
    if (nMinor >= 0) xMinor = {FALSE, nMinor};
    CString szOut;
    szOut.Format(u"%s.%s", VersionPartText(xMajor), VersionPartText(xMinor));
    return szOut;
}

void SplitVersionText(CString szText, int* pnMajor, int* pnMinor) {
    int nDot = szText.Find(u'.');
    // "3" gives major 3 and minor 0; "1.05" gives minor 5.
    if (pnMajor != nullptr) *pnMajor = _wtoi(nDot < 0 ? szText : szText.Left(nDot));
    if (pnMinor != nullptr) *pnMinor = nDot < 0 ? 0 : _wtoi(szText.Mid(nDot + 1));
}
