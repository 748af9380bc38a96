// Project files: Save As writes the tree in the ANSI code page with CR LF; Open reads it
// back (CR LF or LF), refuses bad lines with the syntax-error box; New and Open ask about
// unsaved changes.
#include "tests/app/ProjectFileTestKit.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST_F(ProjectFile, SaveAndOpenRoundTripInTheAnsiCodePage) {
    BuildProject();
    m_xFiles.PlanPath(m_xDir.Path("projekt.tvc"));
    Command(ID_FILE_SAVETREEAS);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);  // Save As never asks
    ASSERT_EQ(m_xFiles.GetCount(), 1);
    CFileDialogShown xReq = m_xFiles.GetAt(0);
    EXPECT_FALSE(xReq.bOpen);
    EXPECT_EQ(U8(xReq.szDefExt), "tvc");
    ASSERT_EQ(xReq.xFilters.size(), 2u);
    EXPECT_EQ(U8(xReq.xFilters[0].szName), "Configuration files (*.tvc)");
    EXPECT_EQ(U8(xReq.xFilters[1].szPattern), "*.*");
    EXPECT_EQ(xReq.dwFlags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);

    EXPECT_EQ(ReadBytes(m_xDir.Path("projekt.tvc")), s_szProjectCrLf);
    EXPECT_FALSE(std::filesystem::exists(PathToNative(m_xDir.Path("projekt.tvc.tmp"))));
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "projekt.tvc");
    EXPECT_FALSE(m_xDlg.m_bModified);

    Command(ID_FILE_NEWTREE);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "15.15.255");

    Open("projekt.tvc");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(U8(m_xFiles.GetAt(1).szFileName), "");  // New emptied the name
    EXPECT_TRUE(m_xFiles.GetAt(1).bOpen);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xProjectTree);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "01.02.003");
    EXPECT_EQ(U8(m_xDlg.GetDlgItemText(IDC_EDIT_PHYSADDR)), "01.02.003");
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 3);
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "projekt.tvc");
    EXPECT_FALSE(m_xDlg.m_bModified);
    EXPECT_TRUE(m_xDlg.m_Tree->GetRootItem()->isExpanded());
    // The EIS number comes back from the text into the item data.
    HTREEITEM hArea = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetRootItem());
    HTREEITEM hDevice = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetChildItem(hArea));
    EXPECT_EQ(m_xDlg.m_Tree->GetItemData(m_xDlg.m_Tree->GetNextSiblingItem(hDevice)), 5u);
}

TEST_F(ProjectFile, LineFeedsAloneUnsortedAndALastLineWithoutEnd) {
    // LF alone; items out of order are sorted; the last line has no line end and is taken whole.
    m_xDir.WriteFile("lf.tvc", "P\n02 - b\n02/01 - l\n02/01/009 - z [EIS2]\n02/01/001 - a [EIS3]\n01 - a\n00.01.002");
    Open("lf.tvc");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree),
              (std::vector<std::string>{"P", " 01 - a", " 02 - b", "  02/01 - l", "   02/01/001 - a [EIS3]",
                                        "   02/01/009 - z [EIS2]"}));
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "00.01.002");
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 2);
}

TEST_F(ProjectFile, SyntaxErrorsGiveAnEmptyTreeWithTheFileName) {
    const std::string szLong(3000, 'x');
    // A line of 2047 bytes does not fit with the CR LF that Save would give it.
    const std::string szTooLong = "01 - " + std::string(2042, 'x');
    const std::string szTree = "P\r\n01 - a\r\n01/02 - l\r\n";
    const struct {
        const char* szName;
        std::string szBytes;
        int nLine;
    } axCases[] = {
        {"empty-line", "P\r\n01 - a\r\n\r\n15.15.255\r\n", 3},
        {"trailing-empty-line", "P\r\n15.15.255\r\n\r\n", 3},
        {"dash-at-4", "P\r\n001 - a\r\n", 2},
        {"dash-at-9", szTree + "01/02/03 - d [EIS1]\r\n", 4},
        {"dash-beyond-10", szTree + "01/02/0003 - d [EIS1]\r\n", 4},
        {"device-without-eis", szTree + "01/02/003 - d\r\n", 4},
        {"device-with-negative-eis", szTree + "01/02/003 - d [EIS-1]\r\n", 4},
        {"device-before-line", "P\r\n01 - a\r\n01/02/003 - d [EIS1]\r\n", 3},
        {"line-before-area", "P\r\n01/02 - l\r\n", 2},
        {"short-phys-addr", "P\r\n15.15.25\r\n", 2},
        {"no-dot", "P\r\n151525500\r\n", 2},
        {"nul-byte", std::string("P\r\n01 - a\0b\r\n", 12), 2},
        {"long-line", "P\r\n01 - " + szLong + "\r\n", 2},
        {"too-long-last-line", "P\r\n" + szTooLong, 2},
        {"too-long-lf-line", "P\n" + szTooLong + "\n15.15.255\n", 2},
        // Numbers that no converter slot holds: area 0-15, line 0-7, device 0-255, EIS 0-255.
        {"area-16", "P\r\n16 - a\r\n", 2},
        {"area-letters", "P\r\nab - a\r\n", 2},
        {"area-blank", "P\r\n 1 - a\r\n", 2},
        {"line-8", "P\r\n01 - a\r\n01/08 - l\r\n", 3},
        {"line-area-16", "P\r\n01 - a\r\n16/02 - l\r\n", 3},
        {"device-line-9", "P\r\n01 - a\r\n01/01 - l\r\n01/09/003 - d [EIS99]\r\n", 4},
        {"device-256", szTree + "01/02/256 - d [EIS1]\r\n", 4},
        {"device-letters", szTree + "01/02/0x3 - d [EIS1]\r\n", 4},
        {"eis-256", szTree + "01/02/003 - d [EIS256]\r\n", 4},
        {"eis-256-leading-zeros", szTree + "01/02/003 - d [EIS000000000000000000256]\r\n", 4},
        // Past any integer: neither an overflow nor a value that wraps into the range.
        {"eis-past-int", szTree + "01/02/003 - d [EIS99999999999]\r\n", 4},
        {"eis-wrapping-to-5", szTree + "01/02/003 - d [EIS4294967301]\r\n", 4},
        {"eis-empty", szTree + "01/02/003 - d [EIS]\r\n", 4},
        {"eis-letters", szTree + "01/02/003 - d [EIS1x]\r\n", 4},
        {"eis-sign", szTree + "01/02/003 - d [EIS+1]\r\n", 4},
        // The physical address: two digits, two digits, three digits, within 15.15.255.
        {"phys-letters", szTree + "AB.CD.EFG\r\n", 4},
        {"phys-area-16", "P\r\n16.00.001\r\n", 2},
        {"phys-line-16", "P\r\n00.16.001\r\n", 2},
        {"phys-device-256", "P\r\n00.00.256\r\n", 2},
        {"phys-shifted", "P\r\n1.002.003\r\n", 2},
        {"phys-sign", "P\r\n+1.02.003\r\n", 2},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szName);
        m_xBoxes.Clear();
        // The file dialog gives a name without an extension the default one.
        const std::string szFile = std::string(xCase.szName) + ".tvc";
        m_xDir.WriteFile(szFile, xCase.szBytes);
        Open(xCase.szName);
        ASSERT_EQ(m_xBoxes.GetCount(), 1);
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Syntax error while reading from file \"" + szFile + "\"! Line " +
                                                    std::to_string(xCase.nLine) + " isn't valid.");
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
        EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
        EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
        EXPECT_EQ(U8(m_xDlg.m_szFileName), szFile);
        EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 0);
    }

    // A line item before any area, also after a load that had areas.
    m_xDir.WriteFile("areas.tvc", "P\r\n01 - a\r\n");
    m_xDir.WriteFile("line-first.tvc", "Q\r\n01/02 - l\r\n");
    m_xBoxes.Clear();
    Open("areas");
    Open("line-first");
    EXPECT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);

    // Odd but accepted: a device under the last line even after an area came between; the
    // limits themselves: every EIS byte a slot holds, however many digits it is written with,
    // and the physical address 00.00.000.
    m_xDir.WriteFile("odd.tvc",
                     "P\r\n15 - a\r\n15/07 - l\r\n02 - b\r\n15/07/255 - d [EIS15]\r\n15/07/000 - e [EIS0]\r\n"
                     "15/07/001 - f [EIS255] *\r\n15/07/002 - g [EIS0000000000000000000200]\r\n00.00.000\r\n");
    m_xBoxes.Clear();
    Open("odd");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "00.00.000");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree),
              (std::vector<std::string>{"P", " 02 - b", " 15 - a", "  15/07 - l", "   15/07/000 - e [EIS0]",
                                        "   15/07/001 - f [EIS255] *", "   15/07/002 - g [EIS0000000000000000000200]",
                                        "   15/07/255 - d [EIS15]"}));
    std::vector<DWORD_PTR> xEis;
    // Send takes the type from the item data: the number the text holds.
    HTREEITEM hLine = m_xDlg.m_Tree->GetChildItem(
        m_xDlg.m_Tree->GetNextSiblingItem(m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetRootItem())));
    for (HTREEITEM h = m_xDlg.m_Tree->GetChildItem(hLine); h != nullptr; h = m_xDlg.m_Tree->GetNextSiblingItem(h))
        xEis.push_back(m_xDlg.m_Tree->GetItemData(h));
    EXPECT_EQ(xEis, (std::vector<DWORD_PTR>{0, 255, 200, 15}));
}

TEST_F(ProjectFile, TheLongestLineOpenTakesSaveWritesBack) {
    // 2046 bytes and CR LF; the last line may also come without its line end.
    const std::string szName(2046, 'n');
    const std::string szArea = "01 - " + std::string(2041, 'a');
    m_xDir.WriteFile("longest.tvc", szName + "\r\n" + szArea + "\r\n15.15.255\r\n");
    m_xDir.WriteFile("longest-last.tvc", szName + "\r\n15.15.255\r\n" + szArea);
    for (const char* szFile : {"longest.tvc", "longest-last.tvc"}) {
        SCOPED_TRACE(szFile);
        m_xBoxes.Clear();
        Open(szFile);
        EXPECT_EQ(m_xBoxes.GetCount(), 0);
        m_xFiles.PlanPath(m_xDir.Path("again.tvc"));
        Command(IDC_CMD_FILESAVEAS);
        EXPECT_EQ(m_xBoxes.GetCount(), 0);
        EXPECT_EQ(ReadBytes(m_xDir.Path("again.tvc")), szName + "\r\n" + szArea + "\r\n15.15.255\r\n");
    }
}

TEST_F(ProjectFile, MissingOrEmptyFileGivesAnUnnamedEmptyTree) {
    Open("missing.tvc");
    ASSERT_EQ(m_xBoxes.GetCount(), 2);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "File \"missing.tvc\" can't be opened because it doesn't exist!");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szText),
              "Syntax error while reading from file \"missing.tvc\"! It contains empty address tree!");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");

    m_xBoxes.Clear();
    m_xDir.WriteFile("empty.tvc", "");
    Open("empty.tvc");
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Syntax error while reading from file \"empty.tvc\"! It contains empty address tree!");
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");
}

// A FIFO or a directory chosen in the file dialog is refused before it is read: opening a
// FIFO would wait for a writer and hold the whole window. A writer comes after a while so
// that a fault cannot hang the test; it must not have been needed.
TEST_F(ProjectFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string szFifo = PathToNative(m_xDir.Path("pipe.tvc"));
    ASSERT_EQ(mkfifo(szFifo.c_str(), 0600), 0);
    m_xDir.MakeDir("folder.tvc");
    std::mutex xLock;
    std::condition_variable xDone;
    bool bDone = false, bRescued = false;
    std::thread xWriter([&] {
        std::unique_lock<std::mutex> xGuard(xLock);
        if (xDone.wait_for(xGuard, std::chrono::seconds(10), [&] { return bDone; })) return;
        bRescued = true;
        int hFifo = open(szFifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (hFifo >= 0) close(hFifo);
    });
    for (const char* szName : {"pipe.tvc", "folder.tvc"}) {
        SCOPED_TRACE(szName);
        m_xBoxes.Clear();
        Open(szName);
        EXPECT_EQ(m_xBoxes.GetCount(), 2);
        if (m_xBoxes.GetCount() > 0) {
            EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
                      std::string("File \"") + szName + "\" can't be opened because it isn't a regular file!");
        }
        EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
        EXPECT_EQ(U8(m_xDlg.m_szFileName), "");
    }
    {
        std::lock_guard<std::mutex> xGuard(xLock);
        bDone = true;
    }
    xDone.notify_all();
    xWriter.join();
    EXPECT_FALSE(bRescued);
}

TEST_F(ProjectFile, UnsavedChangesAreAskedAboutByOpenAndNew) {
    BuildProject();
    // Cancel keeps everything and shows no file dialog.
    m_xBoxes.PlanAnswer(IDCANCEL);
    Command(ID_FILE_OPENTREE);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Address Tree \"Projekt řě\" wasn't save. Press OK for continue but it will be lost.");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Query");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONINFORMATION | MB_OKCANCEL);
    EXPECT_EQ(m_xFiles.GetCount(), 0);
    EXPECT_TRUE(m_xDlg.m_bModified);

    // OK and then Cancel in the file dialog: the tree stays, and so does its unsaved mark, so
    // the next command that would drop it (New here) asks again.
    m_xBoxes.PlanAnswer(IDOK);
    m_xFiles.PlanCancel();
    Command(ID_FILE_OPENTREE);
    EXPECT_EQ(m_xFiles.GetCount(), 1);
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xProjectTree);

    m_xBoxes.Clear();
    m_xBoxes.PlanAnswer(IDCANCEL);
    Command(ID_FILE_NEWTREE);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Address tree \"Projekt řě\" wasn't saved. Press OK to discard changes.");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xProjectTree);
    m_xBoxes.PlanAnswer(IDOK);
    Command(IDC_CMD_FILENEW);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
    EXPECT_FALSE(m_xDlg.m_bModified);
}

}  // namespace
