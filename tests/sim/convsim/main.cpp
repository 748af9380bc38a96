// tavelin-convsim: the converter simulator, run by hand so that Tavelin can be tried without a
// converter. It serves a pseudo-terminal (optionally linked as comN in the port directory) and/or a
// TCP port on 127.0.0.1 until SIGINT or SIGTERM.
#include "tests/sim/ConverterSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <getopt.h>
#include <string>
#include <system_error>

namespace {

// Prints to stdout for --help and for a usage error alike. Main works out the latency and port
// directory itself. The other defaults listed here are not set in this file: they are whatever
// CSimSettings starts with.
void PrintUsage() {
    std::printf(
        "Usage: tavelin-convsim [options]\n"
        "  --pty               serve a pseudo-terminal (the default when --tcp is not given)\n"
        "  --tcp PORT          listen on 127.0.0.1:PORT (0 = any free port)\n"
        "  --com N             link comN in the port directory to the pseudo-terminal (implies --pty)\n"
        "  --port-dir DIR      port directory (default $TAVELIN_PORT_DIR, else $XDG_CONFIG_HOME/tavelin/ports)\n"
        "  --speed BAUD        the converter's port speed, 19200 (default) or 38400\n"
        "  --fw X.Y            firmware version (default 3.0)\n"
        "  --hw X.Y            hardware version (default 1.1)\n"
        "  --serial N          serial number (default 258)\n"
        "  --slots N           table slots (default 1000)\n"
        "  --fill N            put group addresses 1/0/0 .. into the first N slots\n"
        "  --spont             spontaneous transfer on\n"
        "  --sorted            addresses sorted\n"
        "  --pace              send replies at the line rate\n"
        "  --latency MS        reply latency in ms (default 2 with --pace, else 0)\n"
        "  --pieces N          over TCP, act as a serial-to-network converter: Nagle's algorithm on and\n"
        "                      each reply written in pieces of N bytes as they are due (default 0: off)\n"
        "  --boot X.Y          bootloader version (default 1.0)\n"
        "  --free-mem BYTES    memory free for firmware (default 49152)\n"
        "  --erase-delay MS    wait before answering the first firmware record (default 0)\n"
        "  --image FILE        on exit, write the uploaded image (from its lowest address) to FILE\n"
        "  --quiet             do not print the requests\n"
        "  --help\n");
}

// Accepts only a whole decimal number in [nMin, nMax]. "12" passes, while "", "12x" and "1 2" fail
// because pEnd must stop at the terminator. A value beyond long's range comes back clamped and
// then fails the bounds. nOut is left alone on failure.
bool ParseInt(const char* szText, int nMin, int nMax, int& nOut) {
    char* pEnd = nullptr;
    const long nValue = std::strtol(szText, &pEnd, 10);
    if (pEnd == szText || *pEnd != '\0' || nValue < nMin || nValue > nMax) return false;
    nOut = static_cast<int>(nValue);
    return true;
}

// Packs "X.Y" as X * 256 + Y, so "3.0" gives 768 and "2.5" gives 0x0205, the form that main later
// divides by 256 to print. Each part must be at most 255.
bool ParseVersion(const char* szText, int& nOut) {
    unsigned nMajor = 0;
    unsigned nMinor = 0;
    char cExtra = 0;
    // sscanf must fill exactly two fields. "3" fills one, and "3.0x" also fills the trailing
    // character, so both are refused.
    if (std::sscanf(szText, "%u.%u%c", &nMajor, &nMinor, &cExtra) != 2 || nMajor > 255 || nMinor > 255) return false;
    nOut = static_cast<int>(nMajor * 256 + nMinor);
    return true;
}

// Uses a non-empty TAVELIN_PORT_DIR as given, else XDG_CONFIG_HOME/tavelin/ports, else
// HOME/.config/tavelin/ports, falling back to the current directory when HOME is unset. An empty
// variable counts as unset.
std::filesystem::path DefaultPortDir() {
    if (const char* szDir = std::getenv("TAVELIN_PORT_DIR"); szDir && *szDir) return szDir;
    if (const char* szXdg = std::getenv("XDG_CONFIG_HOME"); szXdg && *szXdg)
        return std::filesystem::path(szXdg) / "tavelin" / "ports";
    const char* szHome = std::getenv("HOME");
    return std::filesystem::path(szHome ? szHome : ".") / ".config" / "tavelin" / "ports";
}

}  // namespace

int main(int nArgs, char** pArgs) {
    CSimSettings xSettings;
    bool bPty = false;
    // -1 means no TCP listener. 0 is a valid value that lets the system pick the port, so it
    // cannot mark "not given".
    int nTcpPort = -1;
    int nCom = 0;
    std::filesystem::path xPortDir;
    int nFill = 0;
    // -1 marks "not given", so the default can depend on --pace, which may come later on the
    // command line.
    int nLatencyMs = -1;
    bool bQuiet = false;
    std::string szImageFile;

    // The last column is the value getopt_long returns for each option, and the switch below keys
    // on it. The all-null entry ends the table.
    static const option xOptions[] = {{"pty", no_argument, nullptr, 'p'},
                                      {"tcp", required_argument, nullptr, 't'},
                                      {"com", required_argument, nullptr, 'c'},
                                      {"port-dir", required_argument, nullptr, 'd'},
                                      {"speed", required_argument, nullptr, 's'},
                                      {"fw", required_argument, nullptr, 'f'},
                                      {"hw", required_argument, nullptr, 'w'},
                                      {"serial", required_argument, nullptr, 'n'},
                                      {"slots", required_argument, nullptr, 'l'},
                                      {"fill", required_argument, nullptr, 'F'},
                                      {"spont", no_argument, nullptr, 'S'},
                                      {"sorted", no_argument, nullptr, 'o'},
                                      {"pace", no_argument, nullptr, 'P'},
                                      {"latency", required_argument, nullptr, 'L'},
                                      {"pieces", required_argument, nullptr, 'k'},
                                      {"boot", required_argument, nullptr, 'b'},
                                      {"free-mem", required_argument, nullptr, 'm'},
                                      {"erase-delay", required_argument, nullptr, 'e'},
                                      {"image", required_argument, nullptr, 'i'},
                                      {"quiet", no_argument, nullptr, 'q'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    for (;;) {
        int nOptIndex = -1;
        // With an empty short-option string only the long forms are accepted. nOptIndex is set to
        // the matched table entry, which the error message below relies on.
        const int nOpt = getopt_long(nArgs, pArgs, "", xOptions, &nOptIndex);
        if (nOpt == -1) break;
        bool bOk = true;
        switch (nOpt) {
            case 'p':
                bPty = true;
                break;
            case 't':
                bOk = ParseInt(optarg, 0, 65535, nTcpPort);
                break;
            case 'c':
                bOk = ParseInt(optarg, 1, 255, nCom);
                break;
            case 'd':
                xPortDir = optarg;
                break;
            case 's':
                // The range check only guards the conversion. The speed must then be exactly 19200
                // or 38400, so "9600" is refused as a bad value.
                bOk = ParseInt(optarg, 0, 1000000, xSettings.m_nPortSpeed) &&
                      (xSettings.m_nPortSpeed == 19200 || xSettings.m_nPortSpeed == 38400);
                break;
            case 'f':
                bOk = ParseVersion(optarg, xSettings.m_nFWVersion);
                break;
            case 'w':
                bOk = ParseVersion(optarg, xSettings.m_nHWVersion);
                break;
            case 'n':
                bOk = ParseInt(optarg, 0, 65535, xSettings.m_nSerialNumber);
                break;
            case 'l':
                bOk = ParseInt(optarg, 0, 65535, xSettings.m_nSlotCount);
                break;
            case 'F':
                bOk = ParseInt(optarg, 0, 65535, nFill);
                break;
            case 'S':
                xSettings.m_bSpontaneous = true;
                break;
            case 'o':
                xSettings.m_bSorted = true;
                break;
            case 'P':
                xSettings.m_bLineRate = true;
                break;
            case 'L':
                bOk = ParseInt(optarg, 0, 60000, nLatencyMs);
                break;
            case 'k':
                bOk = ParseInt(optarg, 0, 4096, xSettings.m_nTcpPieceBytes);
                break;
            case 'b':
                bOk = ParseVersion(optarg, xSettings.m_nBootVersion);
                break;
            case 'm':
                bOk = ParseInt(optarg, 0, 65535 * 128, xSettings.m_nFreeMemory);
                break;
            case 'e':
                bOk = ParseInt(optarg, 0, 600000, xSettings.m_nEraseDelayMs);
                break;
            case 'i':
                szImageFile = optarg;
                break;
            case 'q':
                bQuiet = true;
                break;
            case 'h':
                PrintUsage();
                return 0;
            // getopt_long returns '?' for an unknown option or a missing argument, after printing
            // its own message.
            default:
                PrintUsage();
                return 2;
        }
        if (!bOk) {
            // Named from the table: the value may have come in an argument of its own.
            std::fprintf(stderr, "tavelin-convsim: bad value for --%s: %s\n", xOptions[nOptIndex].name, optarg);
            return 2;
        }
    }
    // Positional arguments are not accepted.
    if (optind < nArgs) {
        PrintUsage();
        return 2;
    }
    // The pseudo-terminal is served when no TCP port was asked for, so a bare invocation still
    // serves something. It is also served whenever --com is given, since the link needs it. --tcp
    // together with --pty or --com serves both.
    if (nTcpPort < 0 || nCom > 0) bPty = true;
    // Converted from milliseconds to microseconds, so --latency 5 gives 5000. With neither
    // --latency nor --pace it is 0, and with only --pace it is 2000.
    xSettings.m_nReplyLatencyUs = (nLatencyMs >= 0 ? nLatencyMs : (xSettings.m_bLineRate ? 2 : 0)) * 1000;

    // The threads inherit this mask, so the signals reach only sigwait below.
    sigset_t xSignals;
    sigemptyset(&xSignals);
    sigaddset(&xSignals, SIGINT);
    sigaddset(&xSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &xSignals, nullptr);

    CConverterSim xSim(xSettings);
    // Fills at most the table's size. Slot n gets main group 1 + n / 2048, middle (n / 256) % 8
    // and sub n % 256. Slot 0 is 1/0/0, slot 300 is 1/1/44 and slot 2048 is 2/0/0. Every slot gets
    // 1 as the last argument.
    for (int nSlot = 0; nSlot < nFill && nSlot < xSettings.m_nSlotCount; ++nSlot)
        xSim.SetSlot(nSlot, CSimSlot::Group(1 + nSlot / 2048, (nSlot / 256) % 8, nSlot % 256, 1));
    // Each trace line is flushed at once, so output piped to a file or another program shows
    // requests as they arrive.
    if (!bQuiet)
        xSim.SetTrace([](const std::string& szLine) {
            std::printf("%s\n", szLine.c_str());
            std::fflush(stdout);
        });

    std::string szError;
    std::filesystem::path xLink;
    if (bPty) {
        // StartPty reports its reason through szError. The process then exits with status 1 before
        // any link is made.
        if (!xSim.StartPty(&szError)) {
            std::fprintf(stderr, "tavelin-convsim: %s\n", szError.c_str());
            return 1;
        }
        std::printf("pty: %s\n", xSim.GetPtyPath().c_str());
        if (nCom > 0) {
            // --port-dir takes precedence, and the environment is consulted only when a link is
            // wanted.
            if (xPortDir.empty()) xPortDir = DefaultPortDir();
            xLink = xPortDir / ("com" + std::to_string(nCom));
            std::error_code xErr;
            // Its error is ignored here. If the directory cannot be made, create_symlink fails and
            // that error is the one reported.
            std::filesystem::create_directories(xPortDir, xErr);
            // Only an existing symlink is replaced. A regular file or directory of that name is
            // left in place, so create_symlink fails and the program exits with status 1.
            if (std::filesystem::is_symlink(xLink, xErr)) std::filesystem::remove(xLink, xErr);
            std::filesystem::create_symlink(xSim.GetPtyPath(), xLink, xErr);
            // The error_code overloads clear xErr on success, so this reflects create_symlink
            // alone.
            if (xErr) {
                std::fprintf(stderr, "tavelin-convsim: cannot link %s: %s\n", xLink.c_str(), xErr.message().c_str());
                return 1;
            }
            std::printf("port: COM%d (%s)\n", nCom, xLink.c_str());
        }
    }
    if (nTcpPort >= 0) {
        if (!xSim.StartTcp(nTcpPort, &szError)) {
            std::fprintf(stderr, "tavelin-convsim: %s\n", szError.c_str());
            return 1;
        }
        std::printf("tcp: 127.0.0.1:%d\n", xSim.GetTcpPort());
    }
    const std::string szPieces =
        xSettings.m_nTcpPieceBytes > 0 ? ", TCP in pieces of " + std::to_string(xSettings.m_nTcpPieceBytes) : "";
    // Versions are held as major * 256 + minor, so 768 prints as 3.0.
    std::printf("converter: firmware %d.%d, %d slots, %d b/s%s%s; Ctrl+C ends\n", xSettings.m_nFWVersion / 256,
                xSettings.m_nFWVersion % 256, xSettings.m_nSlotCount, xSettings.m_nPortSpeed,
                xSettings.m_bLineRate ? ", paced" : "", szPieces.c_str());
    std::fflush(stdout);

    int nSignal = 0;
    // Blocks until SIGINT or SIGTERM arrives. Because both are blocked, neither ends the process
    // directly, so the cleanup below runs after either one.
    sigwait(&xSignals, &nSignal);
    // The path is read before Stop so the link check below compares against the terminal this run
    // served.
    const std::string szPty = xSim.GetPtyPath();
    xSim.Stop();

    if (!xLink.empty()) {
        std::error_code xErr;
        // The link is removed only while it still points at this run's pseudo-terminal, so a comN
        // that another run has since taken over is left in place.
        if (std::filesystem::is_symlink(xLink, xErr) && std::filesystem::read_symlink(xLink, xErr) == szPty)
            std::filesystem::remove(xLink, xErr);
    }
    if (!szImageFile.empty()) {
        const CSimImage xImage = xSim.GetImage();
        // The first key of GetBytes is taken as the start. An empty image starts at 0, so GetEnd()
        // bytes are written from address 0.
        const uint32_t nFrom = xImage.GetBytes().empty() ? 0 : xImage.GetBytes().begin()->first;
        // The range spans gaps between records. For example, bytes at 0x10-0x11 and
        // 0x10020-0x10021 with an end of 0x10022 give 0x10012 bytes written from 0x10, with the
        // gaps filled as GetRange returns unwritten addresses (0xFF in the converter test).
        const std::string szBytes = xImage.GetRange(nFrom, xImage.GetEnd() - nFrom);
        std::ofstream xOut(szImageFile, std::ios::binary);
        xOut.write(szBytes.data(), static_cast<std::streamsize>(szBytes.size()));
        // Checked after the write, so a file that could not be opened is caught here as well as a
        // failed write, and the status is then 1.
        if (!xOut) {
            std::fprintf(stderr, "tavelin-convsim: cannot write %s\n", szImageFile.c_str());
            return 1;
        }
        std::printf("image: %zu bytes from 0x%X written to %s\n", szBytes.size(), nFrom, szImageFile.c_str());
    }
    return 0;
}
