#include "common/CommonPort.h"

#include "platform/TextRead.h"

int GetPortNumber(CString szName) {
    szName.MakeUpper();
    if (szName.IsEmpty()) return -1;
    if (szName.Find(u"COM") != 0 && szName.Find(u"USB") != 0) return -1;
    const int nNumber = _wtoi(szName.GetString() + 3);
    if (nNumber <= 0) return -1;
    // Writing the number back must give the name exactly: no sign, blanks, leading zeros
    // or trailing characters.
    CString szBuilt;
    szBuilt.Format(u"COM%i", nNumber);
    if (szBuilt != szName) {
        szBuilt.Format(u"USB%i", nNumber);
        if (szBuilt != szName) return -1;
    }
    return nNumber;
}

BOOL IsPortName(CString szName, int* pNumber) {
    const int nNumber = GetPortNumber(szName);
    if (pNumber != nullptr) *pNumber = nNumber;
    return nNumber >= 0;
}
