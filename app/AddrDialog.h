#pragma once
// The address-input dialog: one number of an address (an area, line or device of the tree,
// or one part of the converter's physical address) with a name. The caller gives the
// number, its greatest value, the name, the title and which fields may be edited, and reads
// number and name back when the user confirms. The number shows with leading zeros ("%03i"
// above 98, else "%02i") and also moves with the up-down arrows; the name may have at most
// 20 characters, checked when the dialog is confirmed, together with what a project file
// could not give back (see AddrNameRefusal).

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/qt/Dialog.h"

#include <QFont>

class CUpDownCtrl;
class QLineEdit;

// The longest name the dialog takes.
#define ADDR_NAME_MAX_CHARS 20

class CAddrDialog : public CDialog {
public:
    explicit CAddrDialog(CDialog* pParent = nullptr);
    ~CAddrDialog() override;

    // Runs the dialog and returns its result (IDOK or IDCANCEL). A null pnNumber starts at
    // 0, a null pszName with an empty name; on IDOK the given ones get the entered values,
    // on Cancel nothing is written. One call per object.
    INT_PTR InputAddr(int* pnNumber, int nMax, CString* pszName, CString szCaption, BOOL bNumberReadOnly,
                      BOOL bNameReadOnly);
    // Shows n in the number field and at the arrows, when it differs from m_nNumber.
    void SetNumber(int n);
    // The number as the field shows it.
    CString FormatNumber(int n) const;

    int m_nNumber;
    int m_nMax;
    CString m_szName;
    CString m_szCaption;
    BOOL m_bNumberReadOnly;
    BOOL m_bNameReadOnly;
    // The fields and the arrows while the window exists, else null.
    QLineEdit* m_pEditNumber = nullptr;
    QLineEdit* m_pEditName = nullptr;
    CUpDownCtrl* m_pSpin = nullptr;
    QFont m_Font;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    std::vector<MSGMAP_ENTRY> GetMessageMap() const override;

    void OnVScroll(UINT nSBCode, UINT nPos, QWidget* pScrollBar);

private:
    // Typing in the number field leaves the arrows where they are.
    void OnNumberChange() {}
    void OnNumberUpdate() {}
};
