#include "platform/CharCase.h"

// U+0130 (capital I with dot) and U+0131 (dotless small i) sit inside the even-upper/odd-lower
// stretch but are no pair: each has the plain I/i as its other case.
const WCHAR chDottedCapitalI = 0x130;
const WCHAR chDotlessSmallI = 0x131;

WCHAR WideToUpper(WCHAR ch) {
    if (ch >= u'a' && ch <= u'z') return static_cast<WCHAR>(ch - 32);
    if (ch == chDotlessSmallI) return u'I';
    if (ch == chDottedCapitalI) return ch;
    if ((ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) return static_cast<WCHAR>(ch - 32);
    if (ch == 0xFF) return 0x178;
    // Latin Extended-A pairs: even upper/odd lower, except 0x139-0x148 and 0x179-0x17E (and the
    // two i letters above).
    if ((ch >= 0x100 && ch <= 0x137) || (ch >= 0x14A && ch <= 0x177)) return (ch & 1) ? static_cast<WCHAR>(ch - 1) : ch;
    if ((ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E)) return (ch & 1) ? ch : static_cast<WCHAR>(ch - 1);
    return ch;
}

WCHAR WideToLower(WCHAR ch) {
    if (ch >= u'A' && ch <= u'Z') return static_cast<WCHAR>(ch + 32);
    if (ch == chDottedCapitalI) return u'i';
    if (ch == chDotlessSmallI) return ch;
    if ((ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) return static_cast<WCHAR>(ch + 32);
    if (ch == 0x178) return 0xFF;
    if ((ch >= 0x100 && ch <= 0x137) || (ch >= 0x14A && ch <= 0x177)) return (ch & 1) ? ch : static_cast<WCHAR>(ch + 1);
    if ((ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E)) return (ch & 1) ? static_cast<WCHAR>(ch + 1) : ch;
    return ch;
}
