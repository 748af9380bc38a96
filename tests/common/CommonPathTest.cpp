/*
 * Checks port-name parsing, scraping of form inputs and the title from HTML text, splitting of
 * slash-separated paths, file and pattern existence tests, and program message boxes. Failing
 * cases are printed through UTF-8 so gtest shows readable text. The message box test plans answers
 * on a script object that also records each box shown. The program name is shared state: once set
 * it stays, so that test puts the default back at the end.
 */
#include "platform/MessageBox.h"
#include "platform/MessageBoxScript.h"
#include "platform/Utf8.h"
#include "common/CommonFileExists.h"
#include "common/CommonHtml.h"
#include "common/CommonPath.h"
#include "common/CommonPort.h"
#include "common/CommonProgram.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }

TEST(CommonPort, PortNumbers) {
    struct {
        const char16_t* szName;
        int nNumber;
    } const aCases[] = {
        {u"COM1", 1},
        {u"com7", 7},
        {u"Com10", 10},
        {u"USB12", 12},
        {u"usb1", 1},
        {u"COM0", -1},
        {u"", -1},
        {u"COM07", -1},
        {u"COM 7", -1},
        {u"COM7:", -1},
        {u"LPT1", -1},
        {u"COM+7", -1},
        {u"COM-1", -1},
        {u"COM", -1},
        {u"xCOM1", -1},
        {u"COMX", -1},
        {u"COM2147483647", 2147483647},
        {u"COM99999999999", -1},
    };
    // Names are "COM" or "USB" in any case followed by decimal digits with no leading zero, sign,
    // space or suffix; the value must be at least 1 and fit an int, so 2147483647 passes and
    // 99999999999 gives -1.
    for (const auto& c : aCases) {
        EXPECT_EQ(GetPortNumber(c.szName), c.nNumber) << U8(c.szName);
        int nNumber = -99;
        // IsPortName is TRUE just when the number is positive, and writes the number even on
        // failure: the sentinel -99 must become -1.
        EXPECT_EQ(IsPortName(c.szName, &nNumber), c.nNumber > 0 ? TRUE : FALSE) << U8(c.szName);
        EXPECT_EQ(nNumber, c.nNumber) << U8(c.szName);
    }
    EXPECT_TRUE(IsPortName(u"COM3", nullptr));
}

TEST(CommonHtml, InputValuesAndTitle) {
    const CString szPage =
        u"<html><head><title>  Setup </title></head><form><input type=\"text\" name=\"ip\" "
        u"value=\"10\"><input name=\"mask\"><input name=\"gw\" value=\"10.0.0.1\"></form></html>";
    struct {
        const char16_t* szName;
        BOOL bAllowNoValue;
        BOOL bResult;
        const char16_t* szValue;
    } const aCases[] = {
        {u"ip", FALSE, TRUE, u"10"},
        // The search runs on past the element: mask takes the value of the next input.
        {u"mask", FALSE, TRUE, u"10.0.0.1"},
        {u"gw", TRUE, TRUE, u"10.0.0.1"},
        {u"dns", TRUE, FALSE, u"unchanged"},
    };
    for (const auto& c : aCases) {
        CString szValue = u"unchanged";
        EXPECT_EQ(GetHtmlInputValue(szPage, c.szName, &szValue, c.bAllowNoValue), c.bResult) << U8(c.szName);
        EXPECT_EQ(U8(szValue), U8(c.szValue)) << U8(c.szName);
    }
    // A matching input without a value attribute yields empty text only when bAllowNoValue is
    // TRUE.
    const CString szNoValue = u"<input type=\"text\" name=\"ip\">";
    CString szValue = u"x";
    EXPECT_TRUE(GetHtmlInputValue(szNoValue, u"ip", &szValue, TRUE));
    EXPECT_TRUE(szValue.IsEmpty());
    EXPECT_FALSE(GetHtmlInputValue(szNoValue, u"ip", &szValue, FALSE));
    EXPECT_TRUE(GetHtmlInputValue(szNoValue, u"ip", nullptr, TRUE));
    // Only input elements count; a quote left open makes the value unreadable.
    EXPECT_FALSE(GetHtmlInputValue(u"<p name=\"ip\" value=\"1\">", u"ip", &szValue, TRUE));
    EXPECT_FALSE(GetHtmlInputValue(u"<input name=\"ip\" value=\"1>", u"ip", &szValue, TRUE));  // unclosed value

    CString szTitle;
    // The title is trimmed of spaces; the tag must be lower-case, closed, and opened before it is
    // closed.
    EXPECT_TRUE(GetHtmlTitle(szPage, &szTitle));
    EXPECT_EQ(U8(szTitle), "Setup");
    EXPECT_TRUE(GetHtmlTitle(szPage, nullptr));
    EXPECT_FALSE(GetHtmlTitle(u"<TITLE>Setup</TITLE>", &szTitle));
    EXPECT_FALSE(GetHtmlTitle(u"<title>Setup", &szTitle));
    EXPECT_FALSE(GetHtmlTitle(u"</title><title>", &szTitle));
}

TEST(CommonPath, FileNameFromPath) {
    struct {
        const char16_t* szPath;
        const char16_t* szName;
        const char16_t* szBare;
    } const aCases[] = {
        {u"/home/u/dir.old/project.tvc", u"project.tvc", u"project"},
        {u"project.tvc", u"project.tvc", u"project"},
        {u"/a.b/c", u"c", u"c"},
        {u"/home/u/", u"", u""},
        {u"/a/.profile", u".profile", u""},
        {u"/a/f.tar.gz", u"f.tar.gz", u"f.tar"},
        {u"C:\\x\\y.txt", u"C:\\x\\y.txt", u"C:\\x\\y"},  // a backslash is an ordinary character
        {u"", u"", u""},
    };
    // Only '/' separates; the bare form drops just the last extension, so "f.tar.gz" gives
    // "f.tar", a dot in a directory is ignored, and ".profile" is all extension and becomes empty.
    for (const auto& c : aCases) {
        EXPECT_EQ(U8(GetFileNameFromPath(c.szPath, FALSE)), U8(c.szName)) << U8(c.szPath);
        EXPECT_EQ(U8(GetFileNameFromPath(c.szPath, TRUE)), U8(c.szBare)) << U8(c.szPath);
    }
}

TEST(CommonPath, LogPathIsBuiltWithThePathFunctions) {
    // The log writer's steps: directory of the executable, base name, path of the log.
    WCHAR szDir[MAX_PATH] = u"/opt/tavelin/bin/MeasurementTool";
    CString szExe = FindPathFileName(szDir);
    WCHAR szBase[MAX_PATH] = {};
    // Copying 9 characters cuts "MeasurementTool" to "Measureme"; copy writes no terminator, so
    // the zeroed buffer supplies it.
    szExe.Str().copy(szBase, 9);
    // No dot in the base name, so this leaves it as is.
    RemovePathExtension(szBase);
    // Drops the file part, leaving /opt/tavelin/bin, to which the log name is appended.
    EXPECT_TRUE(RemovePathFileSpec(szDir));
    EXPECT_TRUE(AppendPath(szDir, CString(szBase) + u".log"));
    EXPECT_EQ(U8(szDir), "/opt/tavelin/bin/Measureme.log");
    EXPECT_EQ(U8(FindPathExtension(szDir)), ".log");
    // Swaps ".log" for ".bak" in place.
    EXPECT_TRUE(RenamePathExtension(szDir, u".bak"));
    EXPECT_EQ(U8(szDir), "/opt/tavelin/bin/Measureme.bak");
}

TEST(CommonFileExists, FilesAndDirectories) {
    CTestTempDir xDir;
    ASSERT_TRUE(xDir.IsValid());
    xDir.WriteFile("fw.hex", "0123456789");
    xDir.MakeDir("sub");
    const CString szFile = xDir.Path("fw.hex");
    const CString szSub = xDir.Path("sub");
    const CString szMissing = xDir.Path("missing.hex");

    EXPECT_TRUE(FileExists(szFile));
    // Both the CString and raw-string overloads are checked throughout.
    EXPECT_TRUE(FileExists(szFile.GetString()));
    EXPECT_TRUE(PathExists(szFile));
    EXPECT_TRUE(IsExistingFile(szFile));
    ULONGLONG nSize = 0;
    // The optional size comes back as the 10 bytes written above.
    EXPECT_TRUE(FileExists(szFile, &nSize));
    EXPECT_EQ(nSize, 10u);

    // A directory has a status, but it is not a file.
    EXPECT_TRUE(FileExists(szSub));
    EXPECT_TRUE(PathExists(szSub.GetString()));
    EXPECT_FALSE(IsExistingFile(szSub));
    EXPECT_FALSE(IsExistingFile(szSub.GetString()));

    // The preset 1234 shows that a missing file leaves the size untouched.
    nSize = 1234;
    EXPECT_FALSE(FileExists(szMissing, &nSize));
    EXPECT_FALSE(FileExists(szMissing.GetString(), &nSize));
    EXPECT_EQ(nSize, 1234u);
    EXPECT_FALSE(PathExists(szMissing));
    EXPECT_FALSE(IsExistingFile(szMissing));
    EXPECT_FALSE(FileExists(u""));

    // A pattern: the first match decides.
    EXPECT_TRUE(IsExistingFile(xDir.Path("*.hex")));
    // "s*" matches only the directory "sub", which is not a file, so the call fails.
    EXPECT_FALSE(IsExistingFile(xDir.Path("s*")));
    EXPECT_FALSE(FileExists(xDir.Path("*.hex")));  // the status query takes the name as it is
}

TEST(CommonProgram, NameAndMessageBoxes) {
    CMessageBoxScript xBoxes;
    // Only two answers are planned; the third and fourth boxes return IDOK, as the expectations
    // show.
    xBoxes.PlanAnswers({IDNO, IDCANCEL});
    // An empty name returns the current name without changing it.
    EXPECT_EQ(U8(GetProgramName(u"")), "Tavelin");
    EXPECT_EQ(ProgramMessageBox(u"Smazat?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(CaptionMessageBox(u"Warning", u"Port is busy", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    // The overloads with a leading nullptr record the same caption, text and type as the ones
    // without.
    EXPECT_EQ(ProgramMessageBox(nullptr, u"Hotovo", MB_OK), IDOK);
    EXPECT_EQ(CaptionMessageBox(nullptr, u"Error", u"Failed", MB_OK | MB_ICONERROR), IDOK);
    ASSERT_EQ(xBoxes.GetCount(), 4);
    struct {
        const char* szCaption;
        const char* szText;
        UINT nType;
    } const aShown[] = {
        {"Tavelin", "Smazat?", MB_YESNO | MB_ICONQUESTION},
        {"Warning", "Port is busy", MB_OKCANCEL | MB_ICONWARNING},
        {"Tavelin", "Hotovo", MB_OK},
        {"Error", "Failed", MB_OK | MB_ICONERROR},
    };
    for (int i = 0; i < 4; ++i) {
        const CMessageBoxShown xShown = xBoxes.GetAt(i);
        EXPECT_EQ(U8(xShown.szCaption), aShown[i].szCaption) << i;
        EXPECT_EQ(U8(xShown.szText), aShown[i].szText) << i;
        EXPECT_EQ(xShown.nType, aShown[i].nType) << i;
    }

    // Once replaced, the name stays; the boxes carry it.
    EXPECT_EQ(U8(GetProgramName(u"Other")), "Other");
    EXPECT_EQ(U8(GetProgramName(u"")), "Other");
    ProgramMessageBox(u"x", MB_OK);
    EXPECT_EQ(U8(xBoxes.GetLast().szCaption), "Other");
    // Puts the default name back so later tests see it.
    GetProgramName(u"Tavelin");
}

}  // namespace
