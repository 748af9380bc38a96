// The address-input dialog: what it shows, the arrows, what it gives back, and the entries
// it refuses until they are corrected.
#include "app/AddrDialog.h"

#include "platform/MessageBoxScript.h"
#include "platform/qt/UpDownCtrl.h"
#include "res/Resource.h"
#include "tests/app/AddrInputScript.h"
#include "tests/app/AppTestKit.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>

#include <optional>
#include <string>
#include <vector>

namespace {

using AddrDialog = CAppTest;

const char* const kNotInteger = "Enter an integer.";
const char* const kTooLong = "Enter no more than 20 characters.";

struct CShowCase {
    int nNumber;
    int nMax;
    const char16_t* szName;  // null: no name given
    bool bNumberReadOnly;
    bool bNameReadOnly;
    const char* szNumberText;
    const char* szNameText;
};

TEST_F(AddrDialog, ShowsTheNumberWithLeadingZerosTheNameAndTheEditableFields) {
    const CShowCase aCases[] = {
        {5, 255, u"device", false, false, "005", "device"},
        {5, 15, u"area", false, false, "05", "area"},
        {5, 7, u"line", false, false, "05", "line"},
        {0, 0, u"Group Addresses", true, false, "00", "Group Addresses"},
        // A number beyond the greatest is taken as the greatest already when the fields fill.
        {200, 99, u"x", false, false, "099", "x"},
        {12, 98, u"", false, false, "12", ""},
        {3, 15, nullptr, false, true, "03", ""},
    };
    for (const CShowCase& xCase : aCases) {
        SCOPED_TRACE(xCase.szNumberText);
        CAddrInputScript xInput({AnswerCancel()});
        CAddrDialog xDlg;
        int nNumber = xCase.nNumber;
        CString szName(xCase.szName != nullptr ? xCase.szName : u"unchanged");
        INT_PTR nResult = xDlg.InputAddr(&nNumber, xCase.nMax, xCase.szName != nullptr ? &szName : nullptr,
                                         u"Input new Area (0-15)", xCase.bNumberReadOnly, xCase.bNameReadOnly);
        EXPECT_EQ(nResult, IDCANCEL);
        ASSERT_EQ(xInput.Seen().size(), 1u);
        const CAddrSeen& xSeen = xInput.SeenAt(0);
        EXPECT_EQ(xSeen.szCaption, "Input new Area (0-15)");
        EXPECT_EQ(xSeen.szNumber, xCase.szNumberText);
        EXPECT_EQ(xSeen.szName, xCase.szNameText);
        EXPECT_EQ(xSeen.bNumberEnabled, !xCase.bNumberReadOnly);
        EXPECT_EQ(xSeen.bSpinEnabled, !xCase.bNumberReadOnly);
        EXPECT_EQ(xSeen.bNameEnabled, !xCase.bNameReadOnly);
        EXPECT_EQ(xSeen.nLower, 0);
        EXPECT_EQ(xSeen.nUpper, xCase.nMax);
        EXPECT_EQ(xSeen.nPos, std::min(xCase.nNumber, xCase.nMax));
        // Cancel writes nothing back.
        EXPECT_EQ(nNumber, xCase.nNumber);
        EXPECT_EQ(U8(szName), xCase.szName != nullptr ? U8(CString(xCase.szName)) : "unchanged");
    }
}

struct CConfirmCase {
    int nMax;
    const char* szTyped;
    const char* szName;
    int nExpected;
};

TEST_F(AddrDialog, ConfirmingGivesTheTypedNumberClampedToItsRangeAndTheName) {
    const CConfirmCase aCases[] = {
        {255, "17", "kitchen light", 17},
        {255, "300", "x", 255},
        {255, "-3", "x", 0},
        {7, "8", "x", 7},
        {7, "7", "x", 7},
        {15, " 12 ", "x", 12},
        {15, "+4", "x", 4},
        {255, "007", "x", 7},
        {15, "1", "", 1},
        {15, "2", "exactly twenty chars", 2},
        {15, "3", "with - dash [EI", 3},
        // A star inside the name, and letters every code page of project files can hold.
        {15, "4", "lamp * left", 4},
        {15, "5", "caf\xC3\xA9", 5},
    };
    for (const CConfirmCase& xCase : aCases) {
        SCOPED_TRACE(xCase.szTyped);
        CMessageBoxScript xBoxes;
        CAddrInputScript xInput({AnswerOk(xCase.szTyped, xCase.szName)});
        CAddrDialog xDlg;
        int nNumber = 1;
        CString szName(u"old");
        EXPECT_EQ(xDlg.InputAddr(&nNumber, xCase.nMax, &szName, u"Caption", FALSE, FALSE), IDOK);
        EXPECT_EQ(nNumber, xCase.nExpected);
        EXPECT_EQ(U8(szName), xCase.szName);
        EXPECT_EQ(xBoxes.GetCount(), 0);
        EXPECT_EQ(xInput.GetLeft(), 0);
    }
}

struct CRefusedCase {
    const char* szTyped;
    const char* szName;
    const char* szPrompt;
};

TEST_F(AddrDialog, RefusedEntriesKeepTheDialogOpenUntilCorrected) {
    const CRefusedCase aCases[] = {
        {"abc", "x", kNotInteger},
        {"", "x", kNotInteger},
        {"1x", "x", kNotInteger},
        {"1 2", "x", kNotInteger},
        {"-", "x", kNotInteger},
        {"99999999999", "x", kNotInteger},
        {"5", "twenty-one characters", kTooLong},
        // Names that would read back from a project file as something else.
        {"5", "a [EIS9] b", "Name \"a [EIS9] b\" isn't allowed because it contains \"[EIS\"!"},
        {"5", "lamp *", "Name \"lamp *\" isn't allowed because it ends with \" *\"!"},
        // Characters the project file's code page cannot hold are named, each once.
        {"5", "\xD0\xA1\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xA1 1",
         "Name \"\xD0\xA1\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xA1 1\" isn't allowed because a project file can't hold "
         "the characters \"\xD0\xA1\xD0\xB2\xD0\xB5\xD1\x82\"!"},
    };
    for (const CRefusedCase& xCase : aCases) {
        SCOPED_TRACE(xCase.szPrompt);
        CMessageBoxScript xBoxes;
        CAddrInputScript xInput({AnswerOk(xCase.szTyped, xCase.szName), AnswerOk("9", "fixed")});
        CAddrDialog xDlg;
        int nNumber = 1;
        CString szName(u"old");
        EXPECT_EQ(xDlg.InputAddr(&nNumber, 255, &szName, u"Caption", FALSE, FALSE), IDOK);
        // The second answer reached the same dialog, which stayed open after the first.
        EXPECT_EQ(xInput.GetLeft(), 0);
        ASSERT_EQ(xInput.Seen().size(), 2u);
        EXPECT_EQ(xInput.SeenAt(1).szCaption, "Caption");
        EXPECT_EQ(xInput.SeenAt(1).szNumber, xCase.szTyped);
        ASSERT_EQ(xBoxes.GetCount(), 1);
        EXPECT_EQ(U8(xBoxes.GetAt(0).szText), xCase.szPrompt);
        EXPECT_EQ(U8(xBoxes.GetAt(0).szCaption), "Tavelin");
        EXPECT_EQ(xBoxes.GetAt(0).nType & MB_ICONMASK, MB_ICONEXCLAMATION);
        EXPECT_EQ(nNumber, 9);
        EXPECT_EQ(U8(szName), "fixed");
    }
}

TEST_F(AddrDialog, RefusedEntryThenCancelWritesNothingBack) {
    CMessageBoxScript xBoxes;
    CAddrInputScript xInput({AnswerOk("x", "new"), AnswerCancel()});
    CAddrDialog xDlg;
    int nNumber = 4;
    CString szName(u"old");
    EXPECT_EQ(xDlg.InputAddr(&nNumber, 15, &szName, u"Caption", FALSE, FALSE), IDCANCEL);
    EXPECT_EQ(nNumber, 4);
    EXPECT_EQ(U8(szName), "old");
    EXPECT_EQ(xBoxes.GetCount(), 1);
}

struct CArrowCase {
    int nNumber;
    int nMax;
    std::optional<std::string> szTyped;
    int nSteps;
    const char* szShown;
    int nResult;
};

TEST_F(AddrDialog, ArrowsMoveTheNumberInsideItsRange) {
    const CArrowCase aCases[] = {
        {14, 15, std::nullopt, +1, "15", 15},
        {14, 15, std::nullopt, +3, "15", 15},
        {15, 15, std::nullopt, +1, "15", 15},
        {0, 255, std::nullopt, -1, "000", 0},
        {1, 255, std::nullopt, -2, "000", 0},
        {9, 255, std::nullopt, +1, "010", 10},
        // Typing leaves the arrows where they were: the next press goes on from there and
        // overwrites the typed number.
        {5, 15, std::string("09"), +1, "06", 6},
        {5, 15, std::string("09"), -1, "04", 4},
        // At the limit the press changes nothing, so the typed text counts.
        {15, 15, std::string("03"), +1, "03", 3},
    };
    for (const CArrowCase& xCase : aCases) {
        SCOPED_TRACE(xCase.szShown);
        CAddrInputScript xInput({CAddrAnswer{xCase.szTyped, std::nullopt, IDOK, xCase.nSteps}});
        CAddrDialog xDlg;
        int nNumber = xCase.nNumber;
        EXPECT_EQ(xDlg.InputAddr(&nNumber, xCase.nMax, nullptr, u"Caption", FALSE, FALSE), IDOK);
        EXPECT_EQ(xInput.SeenAt(0).szNumberAfterSteps, xCase.szShown);
        EXPECT_EQ(nNumber, xCase.nResult);
    }
}

TEST_F(AddrDialog, DisabledFieldsGiveBackWhatTheyWereGiven) {
    {
        // The number disabled (renaming): the number comes back unchanged, the name as typed.
        CAddrInputScript xInput({AnswerOk(std::nullopt, "renamed")});
        CAddrDialog xDlg;
        int nNumber = 7;
        CString szName(u"line");
        EXPECT_EQ(xDlg.InputAddr(&nNumber, 7, &szName, u"Edit Line Name", TRUE, FALSE), IDOK);
        EXPECT_EQ(nNumber, 7);
        EXPECT_EQ(U8(szName), "renamed");
    }
    {
        // No name and the name disabled (the physical address): the field stays empty.
        CAddrInputScript xInput({AnswerOk("12")});
        CAddrDialog xDlg;
        int nNumber = 15;
        EXPECT_EQ(xDlg.InputAddr(&nNumber, 15, nullptr, u"Input Area (0-15)", FALSE, TRUE), IDOK);
        EXPECT_EQ(xInput.SeenAt(0).szName, "");
        EXPECT_FALSE(xInput.SeenAt(0).bNameEnabled);
        EXPECT_EQ(nNumber, 12);
        EXPECT_EQ(U8(xDlg.m_szName), "");
    }
    {
        // Without a number pointer the dialog starts at 0.
        CAddrInputScript xInput({AnswerOk()});
        CAddrDialog xDlg;
        CString szName(u"n");
        EXPECT_EQ(xDlg.InputAddr(nullptr, 255, &szName, u"Caption", FALSE, FALSE), IDOK);
        EXPECT_EQ(xInput.SeenAt(0).szNumber, "000");
        EXPECT_EQ(xDlg.m_nNumber, 0);
    }
}

TEST_F(AddrDialog, CloseBoxAndEscCancel) {
    for (bool bEsc : {false, true}) {
        CAddrInputScript xInput({CAddrAnswer{std::string("9"), std::string("typed"), bEsc ? IDCANCEL : IDCLOSE, 0}});
        CAddrDialog xDlg;
        int nNumber = 2;
        CString szName(u"old");
        EXPECT_EQ(xDlg.InputAddr(&nNumber, 15, &szName, u"Caption", FALSE, FALSE), IDCANCEL);
        EXPECT_EQ(nNumber, 2);
        EXPECT_EQ(U8(szName), "old");
    }
}

TEST_F(AddrDialog, FieldsUseTheDialogsFontAndOnlyConfirmingLimitsTheName) {
    CAddrDialog xDlg;
    xDlg.m_nNumber = 5;
    xDlg.m_nMax = 255;
    xDlg.m_szName = u"device";
    xDlg.m_szCaption = u"Input new Device (0-255)";
    ASSERT_TRUE(xDlg.Create());
    ASSERT_NE(xDlg.m_pEditNumber, nullptr);
    ASSERT_NE(xDlg.m_pEditName, nullptr);
    ASSERT_NE(xDlg.m_pSpin, nullptr);
    EXPECT_EQ(xDlg.m_pEditNumber->font().pointSize(), 11);
    EXPECT_EQ(xDlg.m_pEditName->font().pointSize(), 11);
    EXPECT_EQ(U8(xDlg.GetWindowText()), "Input new Device (0-255)");
    xDlg.GetWindowWidget()->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(SavePicture(xDlg.GetWindowWidget(), "addr-dialog.png"));
    // Typing a long name is not stopped; the check comes with OK.
    EXPECT_GT(xDlg.m_pEditName->maxLength(), 20);
    // SetNumber shows a new number in both places; an equal one changes nothing.
    xDlg.SetNumber(42);
    EXPECT_EQ(xDlg.m_pEditNumber->text().toStdString(), "042");
    EXPECT_EQ(xDlg.m_pSpin->GetPos32(), 42);
    xDlg.m_pEditNumber->setText(QStringLiteral("7"));
    xDlg.SetNumber(42);
    EXPECT_EQ(xDlg.m_pEditNumber->text().toStdString(), "7");
    // A pasted text with line breaks stays on one line (a name is one line of a project file).
    xDlg.m_pEditName->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("kitchen\r\nlight\nleft"));
    xDlg.m_pEditName->paste();
    EXPECT_EQ(xDlg.m_pEditName->text().toStdString(), "kitchen light left");
    EXPECT_TRUE(xDlg.UpdateData(TRUE));
    EXPECT_EQ(U8(xDlg.m_szName), "kitchen light left");
    xDlg.DestroyWindow();
    EXPECT_EQ(xDlg.m_pEditNumber, nullptr);
    EXPECT_EQ(xDlg.m_pSpin, nullptr);
}

}  // namespace
