#include "app/AddrTreeItem.h"

#include "platform/CodePage.h"
#include "platform/TextRead.h"

#include <algorithm>

namespace {

struct CPartPlace {
    int nFirst;
    int nCount;
};

// Area 0-1, line 3-4, device 6-8.
const CPartPlace s_axParts[] = {{0, 2}, {3, 2}, {6, 3}};

const WCHAR s_szEisTag[] = u"[EIS";
const int kEisTagLength = 4;
// The greatest number of each part of a group address.
const int s_anPartMax[] = {ADDR_MAX_AREA, ADDR_MAX_LINE, ADDR_MAX_DEVICE};

// The number written with exactly nCount digits from nFirst on; -1 when the text is too short
// or any of them is no digit. However many digits there are, the value stops growing once it
// is past nLimit (it then reads as nLimit + 1), so no length of text can overflow it.
int DigitsAt(const CString& szText, int nFirst, int nCount, int nLimit) {
    if (nFirst < 0 || nCount < 1 || szText.GetLength() < nFirst + nCount) return -1;
    int nValue = 0;
    for (int i = nFirst; i < nFirst + nCount; ++i) {
        const WCHAR ch = szText[i];
        if (ch < u'0' || ch > u'9') return -1;
        if (nValue <= nLimit) nValue = std::min(nValue * 10 + (ch - u'0'), nLimit + 1);
    }
    return nValue;
}

BOOL IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
BOOL IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

}  // namespace

BOOL AddrItemGetPart(const CString& szText, int nPart, int* pnValue) {
    if (nPart < 0 || nPart > ADDR_PART_DEVICE) return FALSE;
    const CPartPlace& xPlace = s_axParts[nPart];
    if (szText.GetLength() < xPlace.nFirst + xPlace.nCount) return FALSE;
    if (pnValue != nullptr) *pnValue = _wtoi(szText.Mid(xPlace.nFirst, xPlace.nCount));
    return TRUE;
}

BOOL AddrItemParseAddr(const CString& szText, int* pnArea, int* pnLine, int* pnDevice) {
    int nArea = 0, nLine = 0, nDevice = 0;
    if (!AddrItemGetPart(szText, ADDR_PART_AREA, &nArea) || !AddrItemGetPart(szText, ADDR_PART_LINE, &nLine) ||
        !AddrItemGetPart(szText, ADDR_PART_DEVICE, &nDevice)) {
        return FALSE;
    }
    if (pnArea != nullptr) *pnArea = nArea;
    if (pnLine != nullptr) *pnLine = nLine;
    if (pnDevice != nullptr) *pnDevice = nDevice;
    return TRUE;
}

int AddrItemGetPartOr(const CString& szText, int nPart) {
    int nValue = -1;
    return AddrItemGetPart(szText, nPart, &nValue) ? nValue : -1;
}

int AddrItemDashPos(const CString& szText) { return szText.Find(u'-'); }

BOOL AddrItemInRange(const CString& szText, int nImage) {
    if (nImage < TREE_IMAGE_AREA || nImage > TREE_IMAGE_DEVICE) return FALSE;
    // An area's text holds one number, a line's two, a device's three.
    for (int nPart = ADDR_PART_AREA; nPart < nImage; ++nPart) {
        const int nValue = DigitsAt(szText, s_axParts[nPart].nFirst, s_axParts[nPart].nCount, s_anPartMax[nPart]);
        if (nValue < 0 || nValue > s_anPartMax[nPart]) return FALSE;
    }
    if (nImage != TREE_IMAGE_DEVICE) return TRUE;
    const int e = szText.Find(s_szEisTag);
    if (e < 0) return FALSE;
    const int r = szText.Find(u']', e + 1);
    if (r < 0) return FALSE;
    const int nEis = DigitsAt(szText, e + kEisTagLength, r - e - kEisTagLength, ENTRY_EIS_MAX);
    return nEis >= 0 && nEis <= ENTRY_EIS_MAX;
}

BOOL PhysAddrInRange(const CString& szText) {
    if (szText.GetLength() != 9 || szText[2] != u'.' || szText[5] != u'.') return FALSE;
    const int nArea = DigitsAt(szText, 0, 2, PHYS_MAX_AREA), nLine = DigitsAt(szText, 3, 2, PHYS_MAX_LINE),
              nDevice = DigitsAt(szText, 6, 3, ADDR_MAX_DEVICE);
    return nArea >= 0 && nArea <= PHYS_MAX_AREA && nLine >= 0 && nLine <= PHYS_MAX_LINE && nDevice >= 0 &&
           nDevice <= ADDR_MAX_DEVICE;
}

BOOL AddrItemParseText(const CString& szText, CString* pszName, int* pnEis, CString* pszPrefix) {
    CString szName, szPrefix;
    int nEis = -1;
    const int p = AddrItemDashPos(szText);
    if (p < ADDR_DASH_AREA) return FALSE;
    const int e = szText.Find(s_szEisTag);
    if (p == ADDR_DASH_DEVICE && e > 0) {
        // The name ends one character before "[EIS"; Mid gives nothing for a count below 1.
        szName = szText.Mid(p + 2, e - p - 3);
        const int r = szText.Find(u']', e + 1);
        if (r < 0) return FALSE;
        nEis = _wtoi(szText.Mid(e + kEisTagLength, r - e - kEisTagLength));
        szPrefix = szText.Left(e - 1);
    } else {
        szName = szText.Mid(p + 2);
    }
    if (pszName != nullptr) *pszName = szName;
    if (pnEis != nullptr) *pnEis = nEis;
    if (pszPrefix != nullptr) *pszPrefix = szPrefix;
    return TRUE;
}

int AddrItemConfirmFlag(const CString& szText, int nFWVers) {
    if (nFWVers < FW_VERS_CONFIRM) return -1;
    const int p = AddrItemDashPos(szText);
    if (p < ADDR_DASH_AREA) return -1;
    const int e = szText.Find(s_szEisTag);
    if (p == ADDR_DASH_DEVICE && e > 0) {
        const int r = szText.Find(u']', e + 1);
        if (r < 0) return -1;
        return szText.Find(u'*', r + 1) >= 0 ? 1 : 0;
    }
    return 0;
}

CString FormatAreaText(int nArea, LPCWSTR szName) {
    CString sz;
    sz.Format(u"%02i - %s", nArea, szName);
    return sz;
}

CString FormatLineText(int nArea, int nLine, LPCWSTR szName) {
    CString sz;
    sz.Format(u"%02i/%02i - %s", nArea, nLine, szName);
    return sz;
}

CString FormatDeviceText(int nArea, int nLine, int nDevice, LPCWSTR szName, int nEis, BOOL bConfirm) {
    CString sz;
    sz.Format(u"%02i/%02i/%03i - %s [EIS%i]%s", nArea, nLine, nDevice, szName, nEis, bConfirm ? u" *" : u"");
    return sz;
}

CString FormatPhysAddr(int nArea, int nLine, int nDevice) {
    CString sz;
    sz.Format(u"%02i.%02i.%03i", nArea, nLine, nDevice);
    return sz;
}

CString AddrNameRefusal(const CString& szName, UINT nCodePage) {
    CString szText;
    // A line break would split the item into two lines of the file.
    if (szName.Find(u'\r') >= 0 || szName.Find(u'\n') >= 0) {
        return CString(u"Name isn't allowed because it contains a line break!");
    }
    // A device's EIS number is read from the first "[EIS", its mark from a '*' after it.
    if (szName.Find(s_szEisTag) >= 0) {
        szText.Format(u"Name \"%s\" isn't allowed because it contains \"[EIS\"!", szName);
        return szText;
    }
    if (szName.Right(2) == u" *") {
        szText.Format(u"Name \"%s\" isn't allowed because it ends with \" *\"!", szName);
        return szText;
    }
    // Each character without a byte in the code page, once, a pair of surrogates as one.
    CString szMissing;
    const int nLength = szName.GetLength();
    for (int i = 0; i < nLength; ++i) {
        BYTE nByte = 0;
        CString szChar(szName[i]);
        if (IsHighSurrogate(szName[i]) && i + 1 < nLength && IsLowSurrogate(szName[i + 1])) {
            szChar += szName[++i];
        } else if (WideToAnsiByte(nCodePage, szName[i], &nByte)) {
            continue;
        }
        if (szMissing.Find(szChar) < 0) szMissing += szChar;
    }
    if (!szMissing.IsEmpty()) {
        szText.Format(u"Name \"%s\" isn't allowed because a project file can't hold the characters \"%s\"!", szName,
                      szMissing);
    }
    return szText;
}

int SlotProgressPos(int nIndex, int nSlots) {
    if (nSlots < 2) return nIndex > 0 ? 100 : 0;
    return std::clamp(static_cast<int>(static_cast<long long>(nIndex) * 100 / (nSlots - 1)), 0, 100);
}
