/*
 * Fills the About box when it opens: the application name in its own field, then a "Version: "
 * line made of the version followed by the platform suffix.
 */
#include "app/AboutDlg.h"

#include "app/TavelinVersion.h"
#include "res/Resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ABOUT_APPNAME, TAVELIN_APP_NAME);
    CString szVersion = CString(TAVELIN_VERSION) + TAVELIN_PLATFORM_SUFFIX;
    CString szText;
    szText.Format(u"Version: %s", szVersion);
    SetDlgItemText(IDC_ABOUT_VERSION, szText);
    return TRUE;
}
