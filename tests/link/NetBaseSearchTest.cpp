#include "link/NetBaseSearch.h"

#include "link/NetBase.h"
#include "common/CommonNet.h"
#include "tests/TestChildRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

typedef CList<OrvNetInfo, OrvNetInfo&> COrvNetList;

void Pause(int nMs) { std::this_thread::sleep_for(milliseconds(nMs)); }

OrvNetInfo Record(const char16_t* szIP, int nType, BOOL bSecondGen, BOOL bLine1, int nPort1, BOOL bLine2, int nPort2) {
    OrvNetInfo xInfo;
    xInfo.m_szIP = szIP;
    xInfo.m_nType = nType;
    xInfo.m_bSecondGen = bSecondGen;
    xInfo.m_bLine1 = bLine1;
    xInfo.m_nPort1 = nPort1;
    xInfo.m_bLine2 = bLine2;
    xInfo.m_nPort2 = nPort2;
    return xInfo;
}

// A valid answer of nLength bytes (at least the least length); the bytes nobody compares are
// filled with chFiller.
std::string MakeAnswer(int nLength, char chFiller) {
    std::string szAnswer(static_cast<size_t>(nLength), chFiller);
    memcpy(szAnswer.data(), "NETBR", 5);
    memcpy(szAnswer.data() + 153, "SBL2E", 5);
    szAnswer[158] = 0;
    memcpy(szAnswer.data() + 159, "SBL2E Dual Serial-to-Ethernet", 29);
    return szAnswer;
}

TEST(NetBaseSearchText, InfoTextsAndTypeNames) {
    OrvNetInfo xPlain = Record(u"10.0.0.5", -1, FALSE, FALSE, -1, FALSE, -1);
    OrvNetInfo xSecond = Record(u"10.0.0.6", 1, TRUE, TRUE, 23, TRUE, 24);
    OrvNetInfo xOther = Record(u"10.0.0.7", 1, TRUE, TRUE, 1001, TRUE, -1);
    OrvNetInfo xOneLine = Record(u"10.0.0.8", 1, TRUE, FALSE, 23, TRUE, 23);
    OrvNetInfo xFirstGen = Record(u"10.0.0.9", 1, FALSE, TRUE, 23, FALSE, -1);
    OrvNetInfo xFirstGenPort = Record(u"10.0.0.9", 1, FALSE, TRUE, 4001, FALSE, -1);
    struct {
        const OrvNetInfo* m_pInfo;
        const char16_t* m_szText;
        const char16_t* m_szSpaced;
    } xCases[] = {
        {nullptr, u"?", u"?"},
        {&xPlain, u"10.0.0.5", u"10.0.0.5 "},
        {&xSecond, u"10.0.0.6:DALI1:DALI2", u"10.0.0.6 :DALI1 :DALI2"},
        {&xOther, u"10.0.0.7:1001:?", u"10.0.0.7 :1001 :?"},
        {&xOneLine, u"10.0.0.8:23", u"10.0.0.8 :23"},
        {&xFirstGen, u"10.0.0.9", u"10.0.0.9"},
        {&xFirstGenPort, u"10.0.0.9:4001", u"10.0.0.9:4001"},
    };
    for (const auto& xCase : xCases) {
        EXPECT_EQ(CNetBase::GetOrvNetInfoText(xCase.m_pInfo, FALSE), xCase.m_szText);
        EXPECT_EQ(CNetBase::GetOrvNetInfoText(xCase.m_pInfo, TRUE), xCase.m_szSpaced);
    }
    EXPECT_EQ(CNetBase::GetConverterTypeName(0, FALSE), u"Rumbel");
    EXPECT_EQ(CNetBase::GetConverterTypeName(1, FALSE), u"Tovana");
    EXPECT_EQ(CNetBase::GetConverterTypeName(1, TRUE), u"Kestrin");
    EXPECT_EQ(CNetBase::GetConverterTypeName(2, TRUE), u"Ombral");
    EXPECT_EQ(CNetBase::GetConverterTypeName(5, FALSE), u"Unknown converter");
    EXPECT_EQ(CNetBase::GetConverterTypeName(-1, FALSE), u"Unknown converter");
}

TEST(NetBaseSearchText, SortCountAndJoin) {
    COrvNetList xList;
    for (const char16_t* szIP : {u"10.0.0.9", u"10.0.0.10", u"10.0.0.9", u"10.0.0.1"}) {
        OrvNetInfo xInfo = Record(szIP, -1, FALSE, FALSE, -1, FALSE, -1);
        xList.AddTail(xInfo);
    }
    // A first-generation record on another port sorts by its text with the port.
    OrvNetInfo xPort = Record(u"10.0.0.1", 1, FALSE, TRUE, 4001, FALSE, -1);
    xList.AddHead(xPort);
    CNetBase::SortOrvNetList(&xList);
    // As texts: "10.0.0.10" before "10.0.0.1:4001" and "10.0.0.9".
    EXPECT_EQ(CNetBase::GetOrvNetIPList(&xList), u"10.0.0.1, 10.0.0.10, 10.0.0.1, 10.0.0.9, 10.0.0.9");
    EXPECT_EQ(xList.GetHead().m_nPort1, -1);
    EXPECT_EQ(CNetBase::CountOrvNetIP(u"10.0.0.9", &xList), 2);
    EXPECT_EQ(CNetBase::CountOrvNetIP(u"10.0.0.10", &xList), 1);
    EXPECT_EQ(CNetBase::CountOrvNetIP(u"10.0.0.2", &xList), 0);
    EXPECT_EQ(CNetBase::CountOrvNetIP(u"", &xList), 0);
    EXPECT_EQ(CNetBase::CountOrvNetIP(u"10.0.0.9", nullptr), -1);
    EXPECT_EQ(CNetBase::GetOrvNetIPList(nullptr), u"");
    COrvNetList xEmpty;
    EXPECT_EQ(CNetBase::GetOrvNetIPList(&xEmpty), u"");
    CNetBase::SortOrvNetList(&xEmpty);
    CNetBase::SortOrvNetList(nullptr);
}

TEST(NetBaseSearchText, AnswerCheck) {
    std::string szAnswer = MakeAnswer(188, 'q');
    int nPosition = 0;
    int nExpected = 0;
    int nReceived = 0;
    EXPECT_TRUE(CheckOrvNetAnswer(szAnswer.data(), 188, &nPosition, &nExpected, &nReceived));
    // Bytes outside the compared parts and beyond 188 do not matter.
    std::string szLonger = MakeAnswer(201, '\xEE');
    for (int i = 5; i < 153; i++) szLonger[static_cast<size_t>(i)] = static_cast<char>(i);
    EXPECT_TRUE(CheckOrvNetAnswer(szLonger.data(), 201, nullptr, nullptr, nullptr));

    struct {
        int m_nAt;
        char m_chValue;
        int m_nExpected;
    } xCases[] = {{0, 'n', 'N'}, {4, 'X', 'R'}, {153, 's', 'S'}, {158, ' ', 0}, {187, 'T', 't'}};
    for (const auto& xCase : xCases) {
        std::string szBad = MakeAnswer(188, 'q');
        szBad[static_cast<size_t>(xCase.m_nAt)] = xCase.m_chValue;
        EXPECT_FALSE(CheckOrvNetAnswer(szBad.data(), 188, &nPosition, &nExpected, &nReceived));
        EXPECT_EQ(nPosition, xCase.m_nAt);
        EXPECT_EQ(nExpected, xCase.m_nExpected);
        EXPECT_EQ(nReceived, static_cast<BYTE>(xCase.m_chValue));
    }
    // Too short: nothing past the data is read (the sanitizer watches the exact-size copy).
    std::vector<char> xShort(szAnswer.begin(), szAnswer.begin() + 187);
    EXPECT_FALSE(CheckOrvNetAnswer(xShort.data(), 187, &nPosition, &nExpected, &nReceived));
    EXPECT_EQ(nPosition, -1);
    EXPECT_EQ(nExpected, 188);
    EXPECT_EQ(nReceived, 187);
    EXPECT_FALSE(CheckOrvNetAnswer(nullptr, 200, &nPosition, nullptr, nullptr));
    EXPECT_FALSE(CheckOrvNetAnswer(szAnswer.data(), -3, &nPosition, nullptr, &nReceived));
    EXPECT_EQ(nReceived, 0);

    const BYTE* pRequest = GetOrvNetRequest();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pRequest), 5), "BURNR");
    EXPECT_EQ(pRequest[20], 0xFF);
    EXPECT_EQ(pRequest[152], 0x11);
}

// ---- Discovery inside a network namespace of the test's own ----
//
// The discovery broadcasts to 255.255.255.255. The test therefore runs it in a fresh network
// namespace that holds only a loopback and a veth pair with 10.77.0.1/24 (and the default route)
// on one end: the broadcast goes nowhere beyond it, and a fake converter in the same namespace
// answers from 127.0.0.2 and 127.0.0.3. The outer test re-runs this binary there with the marker
// below, which alone registers the inner tests.

const char NETNS_MARK[] = "TAVELIN_TEST_IN_OWN_NETNS";
const char NETNS_READY[] = "NETNS-READY";

const char NETNS_SCRIPT[] =
    "PATH=/usr/sbin:/sbin:$PATH; "
    "ip link set lo up && ip link add tvl0 type veth peer name tvl1 && "
    "ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev tvl0 && ip link set tvl1 up && ip link set tvl0 up && "
    "ip route add default dev tvl0 || exit 97; "
    "echo NETNS-READY; exec \"$1\" --gtest_filter=\"$2\"";

// Runs the inner tests that match szFilter in their own namespace. FALSE when the namespace could
// not be made (*pOutput says why); else *pnStatus is the inner run's exit status.
BOOL RunInOwnNetworkNamespace(const std::string& szFilter, int* pnStatus, std::string* pOutput) {
    const std::string szExe = TestBinaryPath();
    if (szExe.empty()) {
        *pOutput = "cannot find the test binary";
        return FALSE;
    }
    if (!RunChildCollecting({"unshare", "-n", "--", "sh", "-c", NETNS_SCRIPT, "netns", szExe, szFilter},
                            std::string(NETNS_MARK) + "=1", milliseconds(40000), pnStatus, pOutput)) {
        return FALSE;
    }
    return pOutput->find(NETNS_READY) != std::string::npos;
}

void ExpectInnerTestsPass(const std::string& szFilter, int nCount) {
    if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
    int nStatus = -1;
    std::string szOutput;
    if (!RunInOwnNetworkNamespace(szFilter, &nStatus, &szOutput)) {
        GTEST_SKIP() << "no network namespace of its own: " << szOutput;
    }
    std::string szPassed = "[  PASSED  ] " + std::to_string(nCount) + (nCount == 1 ? " test." : " tests.");
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << szOutput;
    EXPECT_NE(szOutput.find(szPassed), std::string::npos) << szOutput;
}

TEST(NetBaseSearch, DiscoveryInOwnNetworkNamespace) { ExpectInnerTestsPass("NetnsInner.Discovery", 1); }

TEST(NetBaseSearch, PlainDiscoveryInOwnNetworkNamespace) { ExpectInnerTestsPass("NetnsInner.PlainDiscovery", 1); }

TEST(NetBaseSearch, StopInOwnNetworkNamespace) { ExpectInnerTestsPass("NetnsInner.Stop", 1); }

TEST(NetBaseSearch, StopByFlagInOwnNetworkNamespace) { ExpectInnerTestsPass("NetnsInner.StopByFlag", 1); }

// A fake converter: receives the broadcast on the discovery port and answers it.
class CFakeConverter {
public:
    CFakeConverter() {
        m_hListen = SocketCreate(AF_INET, SOCK_DGRAM, 0);
        SocketSetIntOption(m_hListen, SOL_SOCKET, SO_REUSEADDR, 1);
        // Bound to the broadcast address, it sees only broadcasts: the answers to the discovery's
        // own socket go there alone.
        sockaddr_in xAddr{};
        xAddr.sin_family = AF_INET;
        xAddr.sin_port = htons(ORVNET_SEARCH_PORT);
        xAddr.sin_addr.s_addr = INADDR_BROADCAST;
        m_bBound = SocketBind(m_hListen, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)) == 0;
    }
    ~CFakeConverter() {
        if (m_xThread.joinable()) m_xThread.join();
        closesocket(m_hListen);
    }
    // Waits for the request, then sends each answer from its address to the requester's port.
    void Answer(std::vector<std::pair<const char*, std::string>> xAnswers) {
        m_xThread = std::thread([this, xAnswers] {
            if (SocketWaitReadable(m_hListen, 5000) != 1) return;
            char szBuffer[2048];
            sockaddr_in xFrom{};
            socklen_t nFromLen = sizeof(xFrom);
            int n = SocketRecvFrom(m_hListen, szBuffer, sizeof(szBuffer), 0, reinterpret_cast<sockaddr*>(&xFrom),
                                   &nFromLen);
            m_szRequest.assign(szBuffer, n > 0 ? static_cast<size_t>(n) : 0);
            m_szRequester = inet_ntoa(xFrom.sin_addr);
            xFrom.sin_port = htons(ORVNET_SEARCH_PORT);
            for (const auto& [szFrom, szAnswer] : xAnswers) {
                SOCKET h = SocketCreate(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in xSource{};
                xSource.sin_family = AF_INET;
                xSource.sin_addr.s_addr = inet_addr(szFrom);
                SocketBind(h, reinterpret_cast<sockaddr*>(&xSource), sizeof(xSource));
                SocketSendTo(h, szAnswer.data(), static_cast<int>(szAnswer.size()), 0,
                             reinterpret_cast<sockaddr*>(&xFrom), sizeof(xFrom));
                closesocket(h);
            }
        });
    }
    void Join() {
        if (m_xThread.joinable()) m_xThread.join();
    }

    BOOL m_bBound = FALSE;
    std::string m_szRequest;
    std::string m_szRequester;

private:
    SOCKET m_hListen;
    std::thread m_xThread;
};

std::vector<OrvNetInfo> Records(const COrvNetList& xList) {
    std::vector<OrvNetInfo> xRecords;
    for (POSITION pos = xList.GetHeadPosition(); pos != nullptr;) xRecords.push_back(xList.GetNext(pos));
    return xRecords;
}

class CDiscoveryInner : public testing::Test {
    void TestBody() override {
        CString szMyIp;
        ASSERT_TRUE(GetLocalIpAddress(&szMyIp));
        ASSERT_EQ(szMyIp, u"10.77.0.1");

        CNetBase xNet;
        // The defaults of the server and broadcast sockets, here where no port is in use.
        SOCKET hSocket = INVALID_SOCKET;
        ASSERT_TRUE(CNetBase::CreateSocket(&hSocket, FALSE, 0));
        EXPECT_TRUE(CNetBase::ConnectForServer(hSocket, 0, TRUE, 0));
        sockaddr_in xAddr{};
        socklen_t nLen = sizeof(xAddr);
        getsockname(hSocket, reinterpret_cast<sockaddr*>(&xAddr), &nLen);
        EXPECT_EQ(ntohs(xAddr.sin_port), 6666);
        CNetBase::CloseSocket(&hSocket);
        EXPECT_TRUE(CNetBase::OpenClientBcastSocket(-1, &hSocket, FALSE));
        nLen = sizeof(xAddr);
        getpeername(hSocket, reinterpret_cast<sockaddr*>(&xAddr), &nLen);
        EXPECT_EQ(ntohs(xAddr.sin_port), 23);
        EXPECT_EQ(CNetBase::SockAddrToString(xAddr, FALSE), u"INADDR_NONE");  // 255.255.255.255
        CNetBase::CloseSocket(&hSocket);

        CFakeConverter xConverter;
        ASSERT_TRUE(xConverter.m_bBound);
        std::string szBad = MakeAnswer(188, 0);
        szBad[4] = 'X';
        std::string szOther = MakeAnswer(201, '\x5A');
        for (int i = 5; i < 153; i++) szOther[static_cast<size_t>(i)] = static_cast<char>(0x80 + i % 100);
        xConverter.Answer({{"127.0.0.2", MakeAnswer(188, 0)},
                           {"127.0.0.2", szBad},
                           {"127.0.0.2", std::string("NETBR", 5)},
                           {"127.0.0.3", std::string(3000, 'N')},
                           {"127.0.0.3", MakeAnswer(188, 1)},
                           {"127.0.0.2", szOther}});
        testing::internal::CaptureStderr();
        auto tStart = steady_clock::now();
        xNet.StartOrvNetSearching(TRUE, FALSE);
        BOOL bDone = xNet.m_xSearchDone.Lock(15000);
        auto tTaken = steady_clock::now() - tStart;
        // The run logs its count after it signals the end: let it finish before the log is read.
        if (bDone && xNet.m_pSearchThread != nullptr) WaitForSingleObject(xNet.m_pSearchThread->m_hThread, 5000);
        std::string szLog = testing::internal::GetCapturedStderr();
        xConverter.Join();
        ASSERT_TRUE(bDone) << szLog;
        // Four rounds of 1.2 s after the last datagram from another computer.
        EXPECT_GE(tTaken, milliseconds(4700));
        EXPECT_LT(tTaken, milliseconds(8000));

        EXPECT_EQ(xConverter.m_szRequest, std::string(reinterpret_cast<const char*>(GetOrvNetRequest()), 153));
        EXPECT_EQ(xConverter.m_szRequester, "10.77.0.1");
        EXPECT_EQ(xNet.m_nOrvNetFound, 3);
        EXPECT_EQ(xNet.m_hServerSocket, INVALID_SOCKET);
        EXPECT_FALSE(xNet.m_bStopSearch);
        std::vector<OrvNetInfo> xFound = Records(xNet.m_xOrvNetList);
        ASSERT_EQ(xFound.size(), 3u);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(xFound[i].m_szIP, u"127.0.0.2");
            EXPECT_EQ(xFound[i].m_szInfo, u"duplicit IP!");
            EXPECT_EQ(xFound[i].m_nType, 1);
            EXPECT_EQ(xFound[i].m_nPort1, 23);
            EXPECT_TRUE(xFound[i].m_bLine1);
            EXPECT_FALSE(xFound[i].m_bSecondGen);
        }
        EXPECT_EQ(xFound[2].m_szIP, u"127.0.0.3");
        EXPECT_EQ(xFound[2].m_szInfo, u"-");
        EXPECT_EQ(xFound[2].m_nType, -1);
        EXPECT_EQ(xFound[2].m_nPort1, -1);
        std::vector<OrvNetInfo> xChecked = Records(xNet.m_xOrvNetList2);
        ASSERT_EQ(xChecked.size(), 3u);
        EXPECT_EQ(xChecked[0].m_szInfo, u"duplicit IP!");
        EXPECT_EQ(xChecked[1].m_szInfo, u"duplicit IP!");
        EXPECT_EQ(xChecked[2].m_szIP, u"127.0.0.3");
        EXPECT_EQ(xChecked[2].m_szInfo, u"detection not supported!");
        EXPECT_EQ(xNet.m_pOrvNetResult, &xNet.m_xOrvNetList2);

        EXPECT_NE(szLog.find("z IP adresy 127.0.0.2, ale na pozici c. 4 doslo k rozdilu mezi ocekavanym znakem (82) "
                             "a prijatym (88)!"),
                  std::string::npos)
            << szLog;
        EXPECT_NE(szLog.find("z IP adresy 127.0.0.2, ale na pozici c. -1 doslo"), std::string::npos) << szLog;
        EXPECT_NE(szLog.find("nastala chyba pri cteni ze socketu (error kod: 10040)"), std::string::npos) << szLog;
        EXPECT_NE(szLog.find("prisla ok odpoved delky 201B z IP adresy 127.0.0.2:\n4E 45 54 42 52 "), std::string::npos)
            << szLog;
        EXPECT_NE(szLog.find("nacitam web. stranku Tovanau IP 127.0.0.2 (3 z 3)"), std::string::npos) << szLog;
        EXPECT_NE(szLog.find("nalezeno 3 Tovanau"), std::string::npos) << szLog;
        // The computer's own broadcast came back and was passed over in silence.
        EXPECT_EQ(szLog.find("z IP adresy 10.77.0.1"), std::string::npos) << szLog;
    }
};

class CPlainDiscoveryInner : public testing::Test {
    void TestBody() override {
        // Without options there is no checking pass: the result is the list of all found.
        CNetBase xNet;
        CFakeConverter xConverter;
        ASSERT_TRUE(xConverter.m_bBound);
        xConverter.Answer({{"127.0.0.3", MakeAnswer(188, 0)}});
        xNet.StartOrvNetSearching(FALSE, FALSE);
        ASSERT_TRUE(xNet.m_xSearchDone.Lock(15000));
        xConverter.Join();
        EXPECT_EQ(xNet.m_nOrvNetFound, 1);
        EXPECT_EQ(xNet.m_xOrvNetList2.GetCount(), 0);
        EXPECT_EQ(xNet.m_pOrvNetResult, &xNet.m_xOrvNetList);
        EXPECT_EQ(CNetBase::GetOrvNetIPList(xNet.m_pOrvNetResult), u"127.0.0.3");
    }
};

class CStopInner : public testing::Test {
    void TestBody() override {
        // The stop operation while the run listens: the run ends within the wait and, as after
        // its last round, hands over what it found (nothing here) and signals its end.
        {
            CNetBase xNet;
            xNet.StartOrvNetSearching(TRUE, TRUE);
            Pause(300);
            testing::internal::CaptureStderr();
            auto tStart = steady_clock::now();
            xNet.KillOrvNetSearchThread();
            auto tTaken = steady_clock::now() - tStart;
            std::string szLog = testing::internal::GetCapturedStderr();
            EXPECT_LT(tTaken, milliseconds(600));
            EXPECT_NE(szLog.find("vlakno SearchOrvNetThread"), std::string::npos) << szLog;
            EXPECT_NE(szLog.find("skoncilo dobrovolne"), std::string::npos) << szLog;
            EXPECT_NE(szLog.find("nalezeno 0 Tovanau"), std::string::npos) << szLog;
            EXPECT_EQ(xNet.m_pSearchThread, nullptr);
            EXPECT_TRUE(xNet.m_xSearchDone.Lock(0));
            EXPECT_FALSE(xNet.m_bStopSearch);  // cleared by the run's end
            EXPECT_EQ(xNet.m_nOrvNetFound, 0);
            EXPECT_EQ(xNet.m_xOrvNetList.GetCount(), 0);
            EXPECT_EQ(xNet.m_hServerSocket, INVALID_SOCKET);
        }

        // A run held up beyond the stop's wait: the object goes, the thread finishes later on its
        // own data (the sanitizer would report any touch of the deleted object), and its socket
        // is closed in the end.
        // The counters are shared with the source, which the abandoned run may still call after
        // this test has returned.
        struct CCalls {
            std::atomic<int> nCalls{0};
            std::atomic<bool> bSecondDone{false};
        };
        auto pCalls = std::make_shared<CCalls>();
        std::atomic<bool>& bSecondDone = pCalls->bSecondDone;
        LocalHostEntrySource fnPrevious = SetLocalHostEntrySource([pCalls](std::string* pName, in_addr* pAddr) {
            int nCall = ++pCalls->nCalls;
            if (nCall == 1) Pause(1700);
            if (pName != nullptr) *pName = "netns";
            if (pAddr != nullptr) pAddr->s_addr = inet_addr("10.77.0.1");
            if (nCall >= 2) pCalls->bSecondDone = true;
            return TRUE;
        });
        auto* pNet = new CNetBase;
        pNet->StartOrvNetSearching(FALSE, FALSE);
        Pause(100);
        testing::internal::CaptureStderr();
        auto tStart = steady_clock::now();
        delete pNet;
        auto tTaken = steady_clock::now() - tStart;
        std::string szLog = testing::internal::GetCapturedStderr();
        EXPECT_GE(tTaken, milliseconds(1150));
        EXPECT_LT(tTaken, milliseconds(1700));
        EXPECT_NE(szLog.find("odstreleno"), std::string::npos) << szLog;
        for (int i = 0; i < 100 && !bSecondDone; i++) Pause(50);
        EXPECT_TRUE(bSecondDone);
        Pause(400);
        SetLocalHostEntrySource(fnPrevious);
        // The run closes its socket as it ends, which a busy machine may hold up.
        SOCKET hPort = SocketCreate(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in xAddr{};
        xAddr.sin_family = AF_INET;
        xAddr.sin_port = htons(ORVNET_SEARCH_PORT);
        int nBound = -1;
        for (int i = 0; i < 100 && nBound != 0; i++) {
            nBound = SocketBind(hPort, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr));
            if (nBound != 0) Pause(50);
        }
        EXPECT_EQ(nBound, 0) << "the run left its socket open";
        closesocket(hPort);
    }
};

class CStopByFlagInner : public testing::Test {
    void TestBody() override {
        // The stop flag set while the run listens ends its rounds; the run still hands over what
        // it found, clears the flag and signals its end, so that a reader waiting for the event
        // goes on.
        CNetBase xNet;
        CFakeConverter xConverter;
        ASSERT_TRUE(xConverter.m_bBound);
        xConverter.Answer({{"127.0.0.3", MakeAnswer(188, 0)}});
        testing::internal::CaptureStderr();
        xNet.StartOrvNetSearching(TRUE, FALSE);
        xConverter.Join();
        Pause(200);
        auto tStop = steady_clock::now();
        xNet.m_bStopSearch = TRUE;
        // Unstopped, the run would go on for four more rounds of 1.2 s after the answer.
        BOOL bDone = xNet.m_xSearchDone.Lock(3000);
        auto tTaken = steady_clock::now() - tStop;
        if (bDone) WaitForSingleObject(xNet.m_pSearchThread->m_hThread, 5000);
        std::string szLog = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(bDone) << szLog;
        EXPECT_LT(tTaken, milliseconds(3000));
        EXPECT_FALSE(xNet.m_bStopSearch);
        EXPECT_EQ(xNet.m_nOrvNetFound, 1);
        EXPECT_EQ(CNetBase::GetOrvNetIPList(&xNet.m_xOrvNetList), u"127.0.0.3");
        EXPECT_EQ(CNetBase::GetOrvNetIPList(xNet.m_pOrvNetResult), u"127.0.0.3");
        EXPECT_EQ(xNet.m_hServerSocket, INVALID_SOCKET);
        EXPECT_NE(szLog.find("nalezeno 1 Tovanau"), std::string::npos) << szLog;
        // The thread object stays until the stop operation lets it go.
        ASSERT_NE(xNet.m_pSearchThread, nullptr);
        xNet.KillOrvNetSearchThread();
        EXPECT_EQ(xNet.m_pSearchThread, nullptr);
    }
};

// The inner tests exist only in the run inside the namespace.
const bool g_bInnerRegistered = [] {
    if (getenv(NETNS_MARK) == nullptr) return false;
    testing::RegisterTest("NetnsInner", "Discovery", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new CDiscoveryInner; });
    testing::RegisterTest("NetnsInner", "PlainDiscovery", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new CPlainDiscoveryInner; });
    testing::RegisterTest("NetnsInner", "Stop", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new CStopInner; });
    testing::RegisterTest("NetnsInner", "StopByFlag", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new CStopByFlagInner; });
    return true;
}();

}  // namespace
