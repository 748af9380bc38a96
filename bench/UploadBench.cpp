// Firmware-upload benchmark: a 64 KiB image in 16-byte records (4096 data rows and the end
// row) sent by the upload worker to the converter simulator's bootloader, which paces its
// bytes at the line rate with a reply latency and erases its flash before it answers the
// first record. It prints the total time, the time per row, the retries and the ratio to
// what the line and the upload's own waits need: every row's request and its 8-character
// reply at 11 bits per character, 4000 ms before the first row's reply is read and 5 ms
// before every later one. The converter's reply latency is not part of that; the last
// column shows the ratio with it counted too. Target: a ratio of at most 1.10.
//
//     tavelin-bench-upload [--kib N] [--record-bytes N] [--speed 19200|38400] [--latency-us N]
//                          [--erase-ms N] [--transport pty|tcp]
//
// Every frame is logged to standard error; send that elsewhere: 2>/dev/null.

#include "link/KnxComControl.h"

#include "link/KnxComControlFrame.h"
#include "tests/link/HexRows.h"
#include "tests/link/UploadReceiver.h"
#include "tests/sim/ConverterSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using CClock = std::chrono::steady_clock;

struct CBenchOptions {
    int m_nKiB = 64;
    int m_nRecordBytes = 16;
    int m_nBaud = 38400;
    int m_nLatencyUs = 2000;
    int m_nEraseMs = 2000;
    bool m_bTcp = false;
};

bool ParseOptions(int nArgs, char** pszArgs, CBenchOptions* pOptions) {
    for (int i = 1; i + 1 < nArgs; i += 2) {
        const std::string szArg = pszArgs[i];
        const std::string szValue = pszArgs[i + 1];
        if (szArg == "--kib") {
            pOptions->m_nKiB = atoi(szValue.c_str());
        } else if (szArg == "--record-bytes") {
            pOptions->m_nRecordBytes = atoi(szValue.c_str());
        } else if (szArg == "--speed" && (szValue == "19200" || szValue == "38400")) {
            pOptions->m_nBaud = atoi(szValue.c_str());
        } else if (szArg == "--latency-us") {
            pOptions->m_nLatencyUs = atoi(szValue.c_str());
        } else if (szArg == "--erase-ms") {
            pOptions->m_nEraseMs = atoi(szValue.c_str());
        } else if (szArg == "--transport" && (szValue == "pty" || szValue == "tcp")) {
            pOptions->m_bTcp = szValue == "tcp";
        } else {
            return false;
        }
    }
    // The records must fit a frame, the erase must end before the link reads the reply.
    return nArgs % 2 == 1 && pOptions->m_nKiB > 0 && pOptions->m_nKiB <= 1024 && pOptions->m_nRecordBytes > 0 &&
           pOptions->m_nRecordBytes <= 255 && pOptions->m_nLatencyUs >= 0 && pOptions->m_nEraseMs >= 0 &&
           pOptions->m_nEraseMs < UPLOADFW_ERASE_WAIT_MS;
}

// A port directory whose COM1 is the simulator's pseudo-terminal and whose COM2 to COM10
// point nowhere, so the link's port scan touches none of the machine's own serial ports.
std::string MakePortDir() {
    std::string szDir = (std::filesystem::temp_directory_path() / "tavelin-bench-XXXXXX").string();
    if (mkdtemp(szDir.data()) == nullptr) return std::string();
    for (int n = 1; n <= KNX_SCAN_PORT_COUNT; n++) {
        std::error_code xError;
        std::filesystem::create_symlink(szDir + "/absent", szDir + "/com" + std::to_string(n), xError);
    }
    setenv("TAVELIN_PORT_DIR", szDir.c_str(), 1);
    return szDir;
}

int Run(const CBenchOptions& xOptions, const std::string& szPortDir) {
    const std::string szImage = MakeHexImage(static_cast<size_t>(xOptions.m_nKiB) * 1024);
    const std::vector<std::string> xRows = MakeHexRows(szImage, 0, xOptions.m_nRecordBytes);
    CList<CString, CString&> xRowList;
    FillRowList(xRows, &xRowList);

    CSimSettings xSettings;
    xSettings.m_nPortSpeed = xOptions.m_nBaud;
    xSettings.m_bLineRate = true;
    xSettings.m_nReplyLatencyUs = xOptions.m_nLatencyUs;
    xSettings.m_nEraseDelayMs = xOptions.m_nEraseMs;
    xSettings.m_nFreeMemory = static_cast<int>(szImage.size());
    CConverterSim xSim(xSettings);
    std::string szError;
    if (xOptions.m_bTcp ? !xSim.StartTcp(0, &szError) : !xSim.StartPty(&szError)) {
        fprintf(stderr, "the simulator did not start: %s\n", szError.c_str());
        return 1;
    }
    xSim.SetBootloader(true);
    if (!xOptions.m_bTcp) {
        std::error_code xError;
        std::filesystem::remove(szPortDir + "/com1", xError);
        std::filesystem::create_symlink(xSim.GetPtyPath(), szPortDir + "/com1", xError);
    }
    CKnxComControl xLink(xOptions.m_bTcp, xOptions.m_bTcp ? CString(u"127.0.0.1") : CString(u"COM1"),
                         xOptions.m_bTcp ? xSim.GetTcpPort() : xOptions.m_nBaud, nullptr, FALSE);
    if (!(xOptions.m_bTcp ? xLink.m_bNetOpened : xLink.m_bComOpened)) {
        fprintf(stderr, "the link did not open\n");
        return 1;
    }

    CUploadReceiver xReceiver;
    CString szUploadError;
    xLink.m_bUploadRun = TRUE;
    const CClock::time_point tStart = CClock::now();
    if (!xLink.StartUploadFWThread(&xRowList, &szUploadError, &xReceiver, 500)) {
        fprintf(stderr, "the upload did not start\n");
        return 1;
    }
    // Generous: ten times what the line needs, plus the erase.
    if (!xReceiver.WaitForFinal(UPLOADFW_ERASE_WAIT_MS + 600000)) {
        fprintf(stderr, "no final report\n");
        return 1;
    }
    const double nSeconds = std::chrono::duration<double>(CClock::now() - tStart).count();
    xLink.StopUploadFW(5000);

    // What the line and the prescribed waits need.
    const double nCharMs = 11.0 * 1000.0 / xOptions.m_nBaud;
    double nLineMs = 0.0;
    for (const std::string& szRow : xRows) {
        const int nDataBytes = static_cast<int>(szRow.size() - 3) / 2;
        nLineMs += (GetKnxMsgLength(nDataBytes) + GetKnxMsgLength(1)) * nCharMs;
    }
    const int nRows = static_cast<int>(xRows.size());
    const double nWaitMs = UPLOADFW_ERASE_WAIT_MS + 5.0 * (nRows - 1);
    const double nIdealS = (nLineMs + nWaitMs) / 1000.0;
    const double nWithLatencyS = nIdealS + nRows * xOptions.m_nLatencyUs / 1e6;

    const CUploadReport xFinal = xReceiver.GetReports().back();
    const bool bImageOk = xSim.GetImage().GetRange(0, static_cast<uint32_t>(szImage.size())) == szImage;
    const bool bOk = xFinal.m_nKind == UPLOADFW_FINISHED && !xFinal.m_bHasText && bImageOk;
    printf("%d KiB in %d-byte records: %d rows at %d b/s over %s, reply latency %d us, erase %d ms\n", xOptions.m_nKiB,
           xOptions.m_nRecordBytes, nRows, xOptions.m_nBaud, xOptions.m_bTcp ? "tcp" : "pty", xOptions.m_nLatencyUs,
           xOptions.m_nEraseMs);
    printf("%10s %10s %12s %12s %7s %7s %7s %10s\n", "total", "per row", "line", "line+waits", "retries", "result",
           "ratio", "w/latency");
    printf("%8.2f s %7.2f ms %10.2f s %10.2f s %7d %7s %7.3f %10.3f\n", nSeconds,
           (nSeconds * 1000.0 - UPLOADFW_ERASE_WAIT_MS) / nRows, nLineMs / 1000.0, nIdealS,
           xSim.CountRequests(0x71) - nRows, bOk ? "ok" : "FAILED", nSeconds / nIdealS, nSeconds / nWithLatencyS);
    if (!bOk) fprintf(stderr, "final report: kind %d, text \"%s\"\n", xFinal.m_nKind, xFinal.m_szText.c_str());
    return bOk ? 0 : 1;
}

}  // namespace

int main(int nArgs, char** pszArgs) {
    CBenchOptions xOptions;
    if (!ParseOptions(nArgs, pszArgs, &xOptions)) {
        fprintf(stderr,
                "usage: %s [--kib N] [--record-bytes N] [--speed 19200|38400] [--latency-us N] [--erase-ms N<4000] "
                "[--transport pty|tcp]\n",
                pszArgs[0]);
        return 2;
    }
    const std::string szPortDir = MakePortDir();
    if (szPortDir.empty()) {
        perror("mkdtemp");
        return 1;
    }
    const int nResult = Run(xOptions, szPortDir);
    std::error_code xError;
    std::filesystem::remove_all(szPortDir, xError);
    return nResult;
}
