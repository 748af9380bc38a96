// The file-dialog service: what the handler is asked, and what the caller gets back.
#include "platform/FileDialog.h"

#include "platform/FileDialogScript.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Converts to UTF-8 so a failed comparison prints readable text.
std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }

TEST(FileDialog, TheHandlerGetsTheRequestAsTheCallerShapedIt) {
    CFileDialogScript xFiles;
    // The scripted handler answers this request with cancel, and the test then inspects the single
    // request it recorded.
    xFiles.PlanCancel();
    WCHAR szName[2048] = u"Project.tvc";
    CFileDialog xDlg(FALSE, u"*.tvc", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     u"Configuration files (*.tvc)|*.tvc|All files (*.*)|*.*||");
    xDlg.m_ofn.lpstrFile = szName;
    xDlg.m_ofn.nMaxFile = 2048;
    EXPECT_EQ(xDlg.DoModal(), IDCANCEL);

    ASSERT_EQ(xFiles.GetCount(), 1);
    CFileDialogShown xShown = xFiles.GetAt(0);
    EXPECT_FALSE(xShown.bOpen);
    EXPECT_EQ(U8(xShown.szFileName), "Project.tvc");
    // The default extension "*.tvc" reaches the handler stripped to "tvc".
    EXPECT_EQ(U8(xShown.szDefExt), "tvc");
    // The filter index is 1-based, and 1 is what an unset index shows.
    EXPECT_EQ(xShown.nFilterIndex, 1);
    EXPECT_EQ(xShown.dwFlags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    ASSERT_EQ(xShown.xFilters.size(), 2u);
    EXPECT_EQ(U8(xShown.xFilters[0].szName), "Configuration files (*.tvc)");
    EXPECT_EQ(U8(xShown.xFilters[0].szPattern), "*.tvc");
    EXPECT_EQ(U8(xShown.xFilters[1].szPattern), "*.*");
    // Cancel leaves the caller's buffer as it was.
    EXPECT_EQ(U8(CString(szName)), "Project.tvc");
}

TEST(FileDialog, ChosenPathsAndTheirParts) {
    struct {
        const char16_t* szDefExt;
        const char16_t* szChosen;
        const char* szPath;
        const char* szName;
        const char* szExt;
        const char* szTitle;
        const char* szFolder;
    } xCases[] = {
        {u"*.tvc", u"/home/u/a.b/house", "/home/u/a.b/house.tvc", "house.tvc", "tvc", "house", "/home/u/a.b"},
        {u"*.tvc", u"/home/u/house.txt", "/home/u/house.txt", "house.txt", "txt", "house", "/home/u"},
        {nullptr, u"/fw/new.hex", "/fw/new.hex", "new.hex", "hex", "new", "/fw"},
        {u"", u"/fw/plain", "/fw/plain", "plain", "", "plain", "/fw"},
        {u".tvc", u"/x.tvc", "/x.tvc", "x.tvc", "tvc", "x", "/"},
    };
    for (const auto& xCase : xCases) {
        CFileDialogScript xFiles;
        // The handler picks the given path and selects the second filter.
        xFiles.PlanPath(xCase.szChosen, 2);
        CFileDialog xDlg(TRUE, xCase.szDefExt, u"*.hex", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         u"Hex files (*.hex)|*.hex|All files (*.*)|*.*||");
        ASSERT_EQ(xDlg.DoModal(), IDOK) << xCase.szPath;
        EXPECT_EQ(U8(xDlg.GetPathName()), xCase.szPath);
        EXPECT_EQ(U8(xDlg.GetFileName()), xCase.szName);
        EXPECT_EQ(U8(xDlg.GetFileExt()), xCase.szExt);
        EXPECT_EQ(U8(xDlg.GetFileTitle()), xCase.szTitle);
        EXPECT_EQ(U8(xDlg.GetFolderPath()), xCase.szFolder);
        EXPECT_EQ(xDlg.m_ofn.nFilterIndex, 2u);
        // nFileOffset indexes the file name inside lpstrFile, after the folder.
        EXPECT_EQ(U8(CString(xDlg.m_ofn.lpstrFile + xDlg.m_ofn.nFileOffset)), xCase.szName);
    }
}

TEST(FileDialog, ARelativeAnswerStartsInTheInitialFolder) {
    CFileDialogScript xFiles;
    // A relative answer is resolved against lpstrInitialDir, and the default extension is then
    // appended, giving /base/plans/house.tvc.
    xFiles.PlanPath(u"plans/house");
    CFileDialog xDlg(FALSE, u"*.tvc");
    xDlg.m_ofn.lpstrInitialDir = u"/base";
    ASSERT_EQ(xDlg.DoModal(), IDOK);
    EXPECT_EQ(U8(xDlg.GetPathName()), "/base/plans/house.tvc");
    EXPECT_EQ(U8(xFiles.GetAt(0).szInitialDir), "/base");
}

TEST(FileDialog, APathTooLongForTheBufferIsRefusedNotCut) {
    CFileDialogScript xFiles;
    xFiles.PlanPath(u"/data/projects/house.tvc");
    WCHAR szName[16] = u"old";
    CFileDialog xDlg(TRUE);
    xDlg.m_ofn.lpstrFile = szName;
    xDlg.m_ofn.nMaxFile = 16;
    // The 24-character path plus terminator exceeds the 16-unit buffer. The dialog reports cancel
    // and leaves "old" untouched.
    EXPECT_EQ(xDlg.DoModal(), IDCANCEL);
    EXPECT_EQ(U8(CString(szName)), "old");

    // Exactly fitting, terminator included.
    xFiles.PlanPath(u"/data/house.tvc");  // 15 characters
    // The same dialog object is reused after the refusal, and the 15 characters plus terminator
    // fill all 16 units.
    EXPECT_EQ(xDlg.DoModal(), IDOK);
    EXPECT_EQ(U8(xDlg.GetPathName()), "/data/house.tvc");
}

TEST(FileDialog, FilterAndExtensionForms) {
    // Patterns joined with ';' stay one pattern string for their filter.
    std::vector<CFileDialogFilter> xFilters = ParseFileDialogFilter(u"Hex files (*.hex)|*.hex;*.ihx|All|*.*");
    ASSERT_EQ(xFilters.size(), 2u);
    EXPECT_EQ(U8(xFilters[0].szPattern), "*.hex;*.ihx");
    EXPECT_EQ(U8(xFilters[1].szName), "All");
    EXPECT_TRUE(ParseFileDialogFilter(u"").empty());
    EXPECT_TRUE(ParseFileDialogFilter(nullptr).empty());
    // A name with an empty pattern produces no filter at all.
    EXPECT_TRUE(ParseFileDialogFilter(u"Name without pattern|").empty());
    EXPECT_EQ(U8(NormalizeDefaultExt(u"*.tvc")), "tvc");
    EXPECT_EQ(U8(NormalizeDefaultExt(u".tvc")), "tvc");
    EXPECT_EQ(U8(NormalizeDefaultExt(u"tvc")), "tvc");
    // "*.*" means no default extension, so nothing is appended.
    EXPECT_EQ(U8(NormalizeDefaultExt(u"*.*")), "");
    EXPECT_EQ(U8(NormalizeDefaultExt(nullptr)), "");
}

TEST(FileDialog, WithoutAHandlerTheDialogIsCancelled) {
    CFileDialog xDlg(TRUE, nullptr, u"a.tvc");
    // With no CFileDialogScript in scope, DoModal reports cancel.
    EXPECT_EQ(xDlg.DoModal(), IDCANCEL);
    EXPECT_EQ(U8(xDlg.GetFileName()), "a.tvc");  // the starting name is still there
}

}  // namespace
