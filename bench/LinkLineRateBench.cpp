// Line-rate benchmark of the address table: writes and then reads every slot plus the
// physical address through the link, against the converter simulator pacing its bytes at
// the line rate with a reply latency, at 19200 and 38400 b/s, over the pseudo-terminal, over
// TCP with each byte sent as it is due, and over TCP as a serial-to-network converter sends:
// Nagle's algorithm on and each reply written in pieces of a few bytes. For each run it
// prints the total time, the time per slot, the retries and the ratio to what the line and
// the protocol's own waits need: a write slot is 32 characters of 11 bits (request and echo),
// a read slot 26 characters plus the 5 ms wait before the reply is read. The converter's
// reply latency is not part of that; the next column shows the ratio with it counted too,
// and the last one the ratio to the pseudo-terminal run at the same speed.
//
//     tavelin-bench-link [--slots N] [--latency-us N] [--transport pty|tcp|pieces|both|all]
//                        [--piece-bytes N] [--speed 19200|38400|both]
//
// "both" is pty and tcp, "all" (the default) adds the pieces.
//
// Every frame is logged to standard error; send that elsewhere: 2>/dev/null.

#include "link/KnxComControl.h"

#include "tests/sim/ConverterSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using CClock = std::chrono::steady_clock;

enum class ETransport { Pty, Tcp, Pieces };

struct CBenchOptions {
    int m_nSlots = 1000;
    int m_nLatencyUs = 2000;
    std::vector<ETransport> m_xTransports = {ETransport::Pty, ETransport::Tcp, ETransport::Pieces};
    int m_nPieceBytes = 4;
    std::vector<int> m_xSpeeds = {19200, 38400};
};

struct CPhaseResult {
    double m_nSeconds = 0.0;
    int m_nRetries = 0;
    int m_nFailures = 0;
    int m_nWrong = 0;
};

double SecondsSince(CClock::time_point tStart) { return std::chrono::duration<double>(CClock::now() - tStart).count(); }

// The group address written into a slot, so that the read can check it.
void SlotAddress(int nSlot, int* pnMain, int* pnMiddle, int* pnSub, int* pnEis) {
    *pnMain = nSlot % 16;
    *pnMiddle = (nSlot / 16) % 8;
    *pnSub = nSlot % 256;
    *pnEis = 1 + nSlot % 15;
}

CPhaseResult WriteTable(CKnxComControl& xLink, CConverterSim& xSim, int nSlots) {
    CPhaseResult xResult;
    const int nBefore = xSim.CountRequests(0x41);
    const CClock::time_point tStart = CClock::now();
    for (int nSlot = 0; nSlot < nSlots; nSlot++) {
        int nMain, nMiddle, nSub, nEis;
        SlotAddress(nSlot, &nMain, &nMiddle, &nSub, &nEis);
        if (!xLink.SendAddrAndReadAnsw(nSlot, nMain, nMiddle, nSub, nEis, KNX_ADDR_GROUP, -1)) xResult.m_nFailures++;
    }
    if (!xLink.SendAddrAndReadAnsw(KNX_PHYS_ADDR_INDEX, 1, 1, 10, 0, KNX_ADDR_PHYS, -1)) xResult.m_nFailures++;
    xResult.m_nSeconds = SecondsSince(tStart);
    xResult.m_nRetries = xSim.CountRequests(0x41) - nBefore - (nSlots + 1);
    return xResult;
}

CPhaseResult ReadTable(CKnxComControl& xLink, CConverterSim& xSim, int nSlots) {
    CPhaseResult xResult;
    const int nBefore = xSim.CountRequests(0x40);
    const CClock::time_point tStart = CClock::now();
    for (int nSlot = 0; nSlot < nSlots; nSlot++) {
        int nArea = -1, nLine = -1, nDevice = -1, nEis = -1, nValid = -1;
        if (!xLink.QueryForAddrAndReadAnsw(nSlot, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_GROUP, FALSE,
                                           nullptr)) {
            xResult.m_nFailures++;
            continue;
        }
        int nMain, nMiddle, nSub, nWantEis;
        SlotAddress(nSlot, &nMain, &nMiddle, &nSub, &nWantEis);
        if (nArea != nMain || nLine != nMiddle || nDevice != nSub || nEis != nWantEis || nValid != 1)
            xResult.m_nWrong++;
    }
    int nArea = -1, nLine = -1, nDevice = -1, nEis = -1, nValid = -1;
    if (!xLink.QueryForAddrAndReadAnsw(KNX_PHYS_ADDR_INDEX, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_PHYS,
                                       FALSE, nullptr)) {
        xResult.m_nFailures++;
    } else if (nArea != 1 || nLine != 1 || nDevice != 10) {
        xResult.m_nWrong++;
    }
    xResult.m_nSeconds = SecondsSince(tStart);
    xResult.m_nRetries = xSim.CountRequests(0x40) - nBefore - (nSlots + 1);
    return xResult;
}

// nPtySeconds: the pseudo-terminal run of the same speed and phase, 0 when there was none.
void PrintRow(const std::string& szTransport, int nBaud, const char* szPhase, const CPhaseResult& xResult, int nEntries,
              double nIdealMs, double nLatencyMs, double nPtySeconds) {
    const double nIdeal = nIdealMs * nEntries / 1000.0;
    const double nWithLatency = (nIdealMs + nLatencyMs) * nEntries / 1000.0;
    char szVsPty[16] = "-";
    if (nPtySeconds > 0.0) snprintf(szVsPty, sizeof(szVsPty), "%.3f", xResult.m_nSeconds / nPtySeconds);
    printf("%-6s %6d  %-5s %9.2f s %8.2f ms %10.2f ms %7d %8d %7.3f %10.3f %7s\n", szTransport.c_str(), nBaud, szPhase,
           xResult.m_nSeconds, xResult.m_nSeconds * 1000.0 / nEntries, nIdealMs, xResult.m_nRetries,
           xResult.m_nFailures + xResult.m_nWrong, xResult.m_nSeconds / nIdeal, xResult.m_nSeconds / nWithLatency,
           szVsPty);
    fflush(stdout);
}

// The times of the pseudo-terminal's write and read phases, by speed, for the ratio column.
struct CPtyTimes {
    std::map<int, double> m_xWrite;
    std::map<int, double> m_xRead;
};

double PtySeconds(const std::map<int, double>& xTimes, int nBaud) {
    auto it = xTimes.find(nBaud);
    return it != xTimes.end() ? it->second : 0.0;
}

bool RunOne(const CBenchOptions& xOptions, ETransport eTransport, int nBaud, const std::string& szPortDir,
            CPtyTimes* pPtyTimes) {
    const bool bTcp = eTransport != ETransport::Pty;
    CSimSettings xSettings;
    xSettings.m_nPortSpeed = nBaud;
    xSettings.m_nSlotCount = xOptions.m_nSlots;
    xSettings.m_bLineRate = true;
    xSettings.m_nReplyLatencyUs = xOptions.m_nLatencyUs;
    if (eTransport == ETransport::Pieces) xSettings.m_nTcpPieceBytes = xOptions.m_nPieceBytes;
    CConverterSim xSim(xSettings);
    std::string szError;
    if (bTcp ? !xSim.StartTcp(0, &szError) : !xSim.StartPty(&szError)) {
        fprintf(stderr, "the simulator did not start: %s\n", szError.c_str());
        return false;
    }
    if (!bTcp) {
        std::error_code xError;
        std::filesystem::remove(szPortDir + "/com1", xError);
        std::filesystem::create_symlink(xSim.GetPtyPath(), szPortDir + "/com1", xError);
    }
    CKnxComControl xLink(bTcp, bTcp ? CString(u"127.0.0.1") : CString(u"COM1"), bTcp ? xSim.GetTcpPort() : nBaud,
                         nullptr, FALSE);
    if (!(bTcp ? xLink.m_bNetOpened : xLink.m_bComOpened)) {
        fprintf(stderr, "the link did not open\n");
        return false;
    }
    const int nEntries = xOptions.m_nSlots + 1;
    const double nCharMs = 11.0 * 1000.0 / nBaud;
    const double nLatencyMs = xOptions.m_nLatencyUs / 1000.0;
    const std::string szTransport = eTransport == ETransport::Pty   ? std::string("pty")
                                    : eTransport == ETransport::Tcp ? std::string("tcp")
                                                                    : "tcp/" + std::to_string(xOptions.m_nPieceBytes);
    const CPhaseResult xWrite = WriteTable(xLink, xSim, xOptions.m_nSlots);
    PrintRow(szTransport, nBaud, "write", xWrite, nEntries, 32 * nCharMs, nLatencyMs,
             bTcp ? PtySeconds(pPtyTimes->m_xWrite, nBaud) : 0.0);
    const CPhaseResult xRead = ReadTable(xLink, xSim, xOptions.m_nSlots);
    PrintRow(szTransport, nBaud, "read", xRead, nEntries, 26 * nCharMs + 5.0, nLatencyMs,
             bTcp ? PtySeconds(pPtyTimes->m_xRead, nBaud) : 0.0);
    if (!bTcp) {
        pPtyTimes->m_xWrite[nBaud] = xWrite.m_nSeconds;
        pPtyTimes->m_xRead[nBaud] = xRead.m_nSeconds;
    }
    return xWrite.m_nFailures + xWrite.m_nWrong + xRead.m_nFailures + xRead.m_nWrong == 0;
}

bool ParseOptions(int nArgs, char** pszArgs, CBenchOptions* pOptions) {
    for (int i = 1; i < nArgs; i++) {
        const std::string szArg = pszArgs[i];
        const std::string szValue = i + 1 < nArgs ? pszArgs[i + 1] : "";
        if (szArg == "--slots" && !szValue.empty()) {
            pOptions->m_nSlots = atoi(szValue.c_str());
        } else if (szArg == "--latency-us" && !szValue.empty()) {
            pOptions->m_nLatencyUs = atoi(szValue.c_str());
        } else if (szArg == "--transport" && (szValue == "pty" || szValue == "tcp" || szValue == "pieces" ||
                                              szValue == "both" || szValue == "all")) {
            pOptions->m_xTransports =
                szValue == "pty"      ? std::vector<ETransport>{ETransport::Pty}
                : szValue == "tcp"    ? std::vector<ETransport>{ETransport::Tcp}
                : szValue == "pieces" ? std::vector<ETransport>{ETransport::Pieces}
                : szValue == "both"   ? std::vector<ETransport>{ETransport::Pty, ETransport::Tcp}
                                      : std::vector<ETransport>{ETransport::Pty, ETransport::Tcp, ETransport::Pieces};
        } else if (szArg == "--piece-bytes" && !szValue.empty()) {
            pOptions->m_nPieceBytes = atoi(szValue.c_str());
        } else if (szArg == "--speed" && (szValue == "19200" || szValue == "38400" || szValue == "both")) {
            pOptions->m_xSpeeds =
                szValue == "both" ? std::vector<int>{19200, 38400} : std::vector<int>{atoi(szValue.c_str())};
        } else {
            return false;
        }
        i++;
    }
    return pOptions->m_nSlots > 0 && pOptions->m_nSlots < 0xFFFF && pOptions->m_nLatencyUs >= 0 &&
           pOptions->m_nPieceBytes > 0;
}

}  // namespace

int main(int nArgs, char** pszArgs) {
    CBenchOptions xOptions;
    if (!ParseOptions(nArgs, pszArgs, &xOptions)) {
        fprintf(stderr,
                "usage: %s [--slots N] [--latency-us N] [--transport pty|tcp|pieces|both|all] [--piece-bytes N]\n"
                "          [--speed 19200|38400|both]\n",
                pszArgs[0]);
        return 2;
    }
    // COM1 is the simulator's pseudo-terminal; COM2 to COM10 point nowhere, so the link's
    // port scan touches none of the machine's own serial ports.
    std::string szPortDir = (std::filesystem::temp_directory_path() / "tavelin-bench-XXXXXX").string();
    if (mkdtemp(szPortDir.data()) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    for (int n = 2; n <= KNX_SCAN_PORT_COUNT; n++) {
        std::error_code xError;
        std::filesystem::create_symlink(szPortDir + "/absent", szPortDir + "/com" + std::to_string(n), xError);
    }
    setenv("TAVELIN_PORT_DIR", szPortDir.c_str(), 1);

    printf("%d slots plus the physical address, reply latency %d us, tcp/N: TCP in pieces of N bytes\n",
           xOptions.m_nSlots, xOptions.m_nLatencyUs);
    printf("%-6s %6s  %-5s %11s %11s %13s %7s %8s %7s %10s %7s\n", "link", "b/s", "phase", "total", "per slot",
           "line+waits", "retries", "failures", "ratio", "w/latency", "vs pty");
    bool bAllOk = true;
    CPtyTimes xPtyTimes;
    for (int nBaud : xOptions.m_xSpeeds) {
        for (ETransport eTransport : xOptions.m_xTransports)
            bAllOk = RunOne(xOptions, eTransport, nBaud, szPortDir, &xPtyTimes) && bAllOk;
    }
    std::error_code xError;
    std::filesystem::remove_all(szPortDir, xError);
    return bAllOk ? 0 : 1;
}
