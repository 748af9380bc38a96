#include "app/AddrTreeItem.h"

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

int SlotProgressPos(int nIndex, int nSlots) {
    if (nSlots < 2) return nIndex > 0 ? 100 : 0;
    return std::clamp(static_cast<int>(static_cast<long long>(nIndex) * 100 / (nSlots - 1)), 0, 100);
}
