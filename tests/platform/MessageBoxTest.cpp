/*
 * Checks message boxes with no screen. The MB_ and ID values match Windows, and the button set and
 * default button are derived from the type bits. The default handler writes one line to standard
 * error and answers the default button. A CMessageBoxScript answers its planned replies in order
 * and records each box. Scripts nest: the newest one takes boxes from any thread until it goes out
 * of scope, and then the one around it takes them again.
 */
#include "platform/MessageBox.h"
#include "platform/MessageBoxScript.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MessageBox, WindowsValues) {
    EXPECT_EQ(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 0x121u);
    EXPECT_EQ(MB_YESNO | MB_ICONERROR, 0x14u);
    EXPECT_EQ(MB_ABORTRETRYIGNORE | MB_ICONWARNING, 0x32u);
    EXPECT_EQ(MB_YESNOCANCEL | MB_ICONINFORMATION, 0x43u);
    const int anIds[] = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO};
    // IDOK through IDNO are 1 to 7 in this order.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(anIds[i], i + 1);
}

TEST(MessageBox, ButtonsAndDefaultButton) {
    struct {
        UINT nType;
        int nButtons;
        int nDefault;
    } const aCases[] = {
        {MB_OK, 1, IDOK},
        {MB_OKCANCEL | MB_ICONINFORMATION, 2, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, 2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, 3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON2, 3, IDRETRY},
        {MB_RETRYCANCEL, 2, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, 3, IDCONTINUE},
        {MB_OKCANCEL | MB_DEFBUTTON3, 2, IDOK},      // no third button: the first is default
        {MB_OK | MB_HELP | MB_DEFBUTTON2, 2, IDOK},  // Help never closes a box
        {7, 0, 0},
        {0x0F, 0, 0},
    };
    for (const auto& c : aCases) {
        // Types 7 and 0x0F name no button set, so they give zero buttons and no default.
        EXPECT_EQ(GetMessageBoxButtons(c.nType, nullptr), c.nButtons) << std::hex << c.nType;
        EXPECT_EQ(GetMessageBoxDefaultId(c.nType), c.nDefault) << std::hex << c.nType;
    }
}

TEST(MessageBox, DefaultWritesToStandardErrorAndAnswersTheDefault) {
    testing::internal::CaptureStderr();
    const int nAnswer = MessageBox(nullptr, u"Přepsat soubor?", u"Query", MB_YESNO | MB_DEFBUTTON2);
    const std::string szErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nAnswer, IDNO);
    // The line is "[caption] text (buttons) -> answer", with the text written in UTF-8.
    EXPECT_EQ(szErr, "[Query] P\xC5\x99\x65psat soubor? (Yes, No) -> No\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);
    // A null caption becomes "Error" and null text becomes empty.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error]  (OK) -> OK\n");
}

TEST(MessageBox, ScriptAnswersInOrderAndRecords) {
    CMessageBoxScript xBoxes;
    xBoxes.PlanAnswers({IDCANCEL, IDRETRY});
    EXPECT_EQ(MessageBox(nullptr, u"one", u"A", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, u"two", u"B", MB_RETRYCANCEL), IDRETRY);
    // Plan used up: the default button answers.
    EXPECT_EQ(MessageBox(nullptr, u"three", u"C", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // An unknown button set is refused before any handler sees it.
    EXPECT_EQ(MessageBox(nullptr, u"bad", u"D", 9), 0);
    // Four calls are made but only three are recorded, because the type 9 box was refused before
    // the script saw it.
    ASSERT_EQ(xBoxes.GetCount(), 3);
    EXPECT_EQ(xBoxes.GetPlannedLeft(), 0);
    CMessageBoxShown xFirst = xBoxes.GetAt(0);
    EXPECT_EQ(xFirst.szCaption, CString(u"A"));
    EXPECT_EQ(xFirst.szText, CString(u"one"));
    EXPECT_EQ(xFirst.nType, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(xFirst.nAnswer, IDCANCEL);
    EXPECT_EQ(xBoxes.GetLast().szText, CString(u"three"));
    // An index past the last record gives an empty record whose answer is 0.
    EXPECT_EQ(xBoxes.GetAt(3).nAnswer, 0);

    AfxSetAppName(u"Tavelin");
    // AfxMessageBox uses the application name as its caption.
    EXPECT_EQ(AfxMessageBox(u"Chyba", MB_ICONERROR), IDOK);
    EXPECT_EQ(xBoxes.GetLast().szCaption, CString(u"Tavelin"));
}

TEST(MessageBox, ScriptsNestAndSeeBoxesFromOtherThreads) {
    CMessageBoxScript xOuter;
    {
        CMessageBoxScript xInner;
        xInner.PlanAnswer(IDYES);
        int nAnswer = 0;
        // The worker thread's box is answered by the inner script, from the plan made on this
        // thread.
        std::thread xWorker([&nAnswer] { nAnswer = MessageBox(nullptr, u"worker", u"W", MB_YESNO); });
        xWorker.join();
        EXPECT_EQ(nAnswer, IDYES);
        EXPECT_EQ(xInner.GetCount(), 1);
    }
    // Once the inner script is gone, the outer one records boxes again.
    EXPECT_EQ(MessageBox(nullptr, u"after", u"X", MB_OK), IDOK);
    EXPECT_EQ(xOuter.GetCount(), 1);
    EXPECT_EQ(xOuter.GetLast().szText, CString(u"after"));
}

}  // namespace
