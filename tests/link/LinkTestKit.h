#pragma once
// What the link's tests share: a temporary port directory (COM1 to COM10 as links, the unused
// ones pointing nowhere so that no test touches the machine's own serial ports), the converter
// simulator on a pseudo-terminal or on TCP, scripted message boxes, and a link opened on one
// transport or the other.

#include "link/KnxComControl.h"
#include "platform/MessageBoxScript.h"
#include "platform/Socket.h"
#include "platform/Utf8.h"
#include "tests/sim/ConverterSim.h"
#include "tests/sim/SimFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

enum class ELinkTransport { Pty, Tcp };

inline void PrintTo(ELinkTransport eTransport, std::ostream* pOut) {
    *pOut << (eTransport == ELinkTransport::Pty ? "Pty" : "Tcp");
}

inline std::string LinkTransportName(const ::testing::TestParamInfo<ELinkTransport>& xInfo) {
    return xInfo.param == ELinkTransport::Pty ? "Pty" : "Tcp";
}

// The port directory of one test, in $TAVELIN_PORT_DIR while it lives.
class CLinkPortDir {
public:
    CLinkPortDir() {
        const char* szBase = std::getenv("TMPDIR");
        std::string szTemplate =
            std::string(szBase != nullptr && *szBase != 0 ? szBase : "/tmp") + "/tavelin-ports-XXXXXX";
        if (mkdtemp(szTemplate.data()) != nullptr) m_szDir = szTemplate;
        for (int n = 1; n <= KNX_SCAN_PORT_COUNT; n++) Link(n, m_szDir + "/absent");
        setenv("TAVELIN_PORT_DIR", m_szDir.c_str(), 1);
    }
    ~CLinkPortDir() {
        unsetenv("TAVELIN_PORT_DIR");
        std::error_code xError;
        if (!m_szDir.empty()) std::filesystem::remove_all(m_szDir, xError);
    }
    CLinkPortDir(const CLinkPortDir&) = delete;
    CLinkPortDir& operator=(const CLinkPortDir&) = delete;

    // COMn becomes the device szTarget.
    void Link(int n, const std::string& szTarget) {
        std::string szLink = m_szDir + "/com" + std::to_string(n);
        std::error_code xError;
        std::filesystem::remove(szLink, xError);
        std::filesystem::create_symlink(szTarget, szLink, xError);
    }

private:
    std::string m_szDir;
};

// The socket layer sends nothing from a computer whose only address is the loopback; the
// tests play a computer with a network address of its own (only ever reported, never used),
// so that they do not depend on the machine they run on.
class CLinkLocalAddress {
public:
    CLinkLocalAddress() {
        m_fnPrevious = SetLocalHostEntrySource([](std::string* pName, in_addr* pAddr) {
            if (pName != nullptr) *pName = "linktest";
            if (pAddr != nullptr) pAddr->s_addr = inet_addr("192.0.2.17");
            return TRUE;
        });
    }
    ~CLinkLocalAddress() { SetLocalHostEntrySource(m_fnPrevious); }
    CLinkLocalAddress(const CLinkLocalAddress&) = delete;
    CLinkLocalAddress& operator=(const CLinkLocalAddress&) = delete;

private:
    LocalHostEntrySource m_fnPrevious;
};

// One test with the simulator and a link to it.
class LinkTest : public ::testing::Test {
protected:
    // The simulator on a pseudo-terminal linked as COM1.
    void StartPty() {
        std::string szError;
        ASSERT_TRUE(m_xSim.StartPty(&szError)) << szError;
        m_xPorts.Link(1, m_xSim.GetPtyPath());
    }
    void StartTcp() {
        std::string szError;
        ASSERT_TRUE(m_xSim.StartTcp(0, &szError)) << szError;
    }
    // A link to the simulator on the transport, opened by its constructor.
    void Open(ELinkTransport eTransport, int nBaud = 19200) {
        if (eTransport == ELinkTransport::Pty) {
            StartPty();
            m_pLink = std::make_unique<CKnxComControl>(FALSE, CString(u"COM1"), nBaud, nullptr, FALSE);
            ASSERT_TRUE(m_pLink->m_bComOpened);
        } else {
            StartTcp();
            m_pLink =
                std::make_unique<CKnxComControl>(TRUE, CString(u"127.0.0.1"), m_xSim.GetTcpPort(), nullptr, FALSE);
            ASSERT_TRUE(m_pLink->m_bNetOpened);
        }
    }

    // Time since tStart in milliseconds.
    static double MsSince(std::chrono::steady_clock::time_point tStart) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    }
    static std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }
    // A frame as the link's failure texts quote it (STX and CR included).
    static std::string Quoted(const std::string& szFrame) { return "\"" + szFrame + "\""; }

    CLinkPortDir m_xPorts;
    CLinkLocalAddress m_xAddress;
    CMessageBoxScript m_xBoxes;
    CConverterSim m_xSim;
    std::unique_ptr<CKnxComControl> m_pLink;
};

// The same tests on both transports.
class LinkOnBoth : public LinkTest, public ::testing::WithParamInterface<ELinkTransport> {
protected:
    void SetUp() override { Open(GetParam()); }
    bool IsPty() const { return GetParam() == ELinkTransport::Pty; }
};
