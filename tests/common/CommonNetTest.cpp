/*
 * Checks the network helpers: host-and-port parsing with named and numeric ports, dotted IPv4
 * parsing, local-host tests, the local address found through a replaceable host-entry source, and
 * static address setup through a replaceable command runner. Each setter for a replaceable source
 * returns the one it replaced, and the tests put that back so later tests meet the real machine.
 * Table cases preset every output to a sentinel so that an output left unwritten shows up as a
 * mismatch.
 */
#include "common/CommonNet.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies each UTF-16 unit into one char, so only ASCII text comes through intact; the tables hold
// ASCII only.
std::string Narrow(const CString& sz) { return std::string(sz.Str().begin(), sz.Str().end()); }

TEST(CommonNet, ParseHostAndPortTable) {
    struct {
        LPCWSTR szText;
        int nDefault;
        BOOL bResult;
        LPCWSTR szHost;
        int nPort;
        int bNoPort;
    } xCases[] = {
        {u"10.0.0.5", 23, TRUE, u"10.0.0.5", 23, 1},
        {u"Converter1 : DALI1 ", 23, TRUE, u"converter1", 23, 0},
        {u":23", 23, FALSE, u"", 23, 1},
        {u" :23", 23, FALSE, u"", 23, 0},  // a blank host names no host
        {u"   ", 23, FALSE, u"", 23, 1},
        {u"h:qor", 23, TRUE, u"h", 4444, 0},
        {u"h:dali", 23, TRUE, u"h", 5555, 0},
        {u"h:Web", 23, TRUE, u"h", 5566, 0},
        {u"h:tovn2", 23, TRUE, u"h", 24, 0},
        {u"h:d1", 23, TRUE, u"h", 23, 0},
        {u"h:d2", 23, TRUE, u"h", 24, 0},
        {u"h:abc", 23, FALSE, u"h", 0, 0},
        {u"h:0", 23, FALSE, u"h", 0, 0},
        {u"h:-5", 23, FALSE, u"h", 0, 0},
        {u"h:23x", 23, TRUE, u"h", 23, 0},
        {u"h: +1001", 23, TRUE, u"h", 1001, 0},
        {u"h:65535", 23, TRUE, u"h", 65535, 0},
        {u"h:65536", 23, FALSE, u"h", 0, 0},  // refused, not cut to 16 bits
        {u"h:99999999999", 23, FALSE, u"h", 0, 0},
        {u"a:b:c", 23, FALSE, u"a", 0, 0},
        {u"", 23, FALSE, u"", 23, 1},
        {u"host", -1, TRUE, u"host", 6666, 1},
        {u"host", 0, TRUE, u"host", 0, 1},
    };
    for (const auto& xCase : xCases) {
        // Every row expects host, port and flag overwritten, so even a refused text writes them:
        // "h:abc" leaves host "h" and port 0, while ":23" keeps the default 23.
        CString szHost = u"unchanged";
        int nPort = -7;
        int bNoPort = -7;
        BOOL bResult = ParseHostAndPort(xCase.szText, &szHost, &nPort, xCase.nDefault, &bNoPort);
        std::string szCase = Narrow(xCase.szText);
        EXPECT_EQ(bResult, xCase.bResult) << szCase;
        EXPECT_EQ(Narrow(szHost), Narrow(xCase.szHost)) << szCase;
        EXPECT_EQ(nPort, xCase.nPort) << szCase;
        EXPECT_EQ(bNoPort, xCase.bNoPort) << szCase;
    }
    // Optional outputs may be left out.
    EXPECT_TRUE(ParseHostAndPort(u"x:5", nullptr, nullptr, 1, nullptr));
    int nPort = 0;
    // The host comes back lower-cased even though the port part "abc" fails, and the port is
    // written as 0.
    EXPECT_EQ(GetHostAndPort(u"Host:abc", &nPort, 23), u"host");
    EXPECT_EQ(nPort, 0);
    EXPECT_EQ(GetHostAndPortText(u"10.1.1.2", 1001), u"10.1.1.2:1001");
}

TEST(CommonNet, ParseIpAddressTable) {
    struct {
        LPCWSTR szText;
        BOOL bResult;
        int nLast;
        int nFirst;  // -2: numbers not written
    } xCases[] = {
        {u"192.168.1.20", TRUE, 20, 192},
        {u"010.1.1.1", TRUE, 1, 8},
        {u"0x10.0.0.1", TRUE, 1, 16},
        {u"1.2.3.256", FALSE, -1, -2},
        {u"1.2.3.4xyz", TRUE, 4, 1},
        {u"LocalHost:80", TRUE, -1, -2},
        {u"1.2.3", FALSE, -1, -2},
        {u"-1.2.3.4", FALSE, -1, -2},
        {u"", FALSE, -1, -2},
        {u"a.b.c.d", FALSE, -1, -2},
        // numbers too large for an int fail the range check instead of wrapping into it
        {u"4294967296.1.1.1", FALSE, -1, -2},
        {u"1.1.1.4294967297", FALSE, -1, -2},
        {u"0x100000001.1.1.1", FALSE, -1, -2},
        {u"1.-4294967295.1.1", FALSE, -1, -2},
    };
    for (const auto& xCase : xCases) {
        // Sentinels: -2 stays in xNumbers when nothing is written, and 99 must always be replaced,
        // by -1 when no fourth number was read, as for "LocalHost:80", which passes without
        // writing numbers.
        int xNumbers[4] = {-2, -2, -2, -2};
        int nLast = 99;
        EXPECT_EQ(ParseIpAddress(xCase.szText, xNumbers, &nLast), xCase.bResult) << Narrow(xCase.szText);
        EXPECT_EQ(nLast, xCase.nLast) << Narrow(xCase.szText);
        // Only the first number is compared; "010" reads as octal 8 and "0x10" as hex 16.
        EXPECT_EQ(xNumbers[0], xCase.nFirst) << Narrow(xCase.szText);
    }
    EXPECT_TRUE(ParseIpAddress(u"1.2.3.4", nullptr, nullptr));
}

TEST(CommonNet, LastByteTextAndLocalHost) {
    EXPECT_EQ(GetIpLastByteText(u"localhost"), u"IP-1");
    EXPECT_EQ(GetIpLastByteText(u"10.0.0.17"), u"IP17");
    EXPECT_EQ(GetIpLastByteText(u"10.0.0"), u"IP???");
    EXPECT_EQ(GetIpLastByteText(u""), u"IP???");
    EXPECT_TRUE(IsLocalHost(u"LOCALHOST"));
    EXPECT_TRUE(IsLocalHost(u"127.0.0.1"));
    EXPECT_TRUE(IsLocalHost(u"0.0.0.0"));
    EXPECT_FALSE(IsLocalHost(u" localhost"));
    EXPECT_FALSE(IsLocalHost(u"127.0.0.2"));
}

TEST(CommonNet, LocalAddressFromTheHostEntry) {
    // The fake fills whichever outputs are asked for; the returned source is kept once and put
    // back after the last fake.
    auto fnPrevious = SetLocalHostEntrySource([](std::string* pName, in_addr* pAddr) {
        if (pName != nullptr) *pName = "desk";
        if (pAddr != nullptr) pAddr->s_addr = inet_addr("10.0.0.17");
        return TRUE;
    });
    CString szAddress;
    CString szName;
    EXPECT_TRUE(GetLocalHostNameAndIp(&szAddress, &szName));
    EXPECT_EQ(szAddress, u"10.0.0.17");
    EXPECT_EQ(szName, u"desk");
    EXPECT_TRUE(GetLocalIpAddress(&szAddress));

    SetLocalHostEntrySource([](std::string* pName, in_addr* pAddr) {
        if (pName != nullptr) *pName = "desk";
        if (pAddr != nullptr) pAddr->s_addr = inet_addr("127.0.0.1");
        return TRUE;
    });
    szAddress = u"kept";
    // A loopback address counts as no local address, and the output keeps its old text.
    EXPECT_FALSE(GetLocalIpAddress(&szAddress));
    EXPECT_EQ(szAddress, u"kept");

    SetLocalHostEntrySource([](std::string*, in_addr*) { return FALSE; });
    szName = u"kept";
    EXPECT_FALSE(GetLocalHostNameAndIp(&szAddress, &szName));
    EXPECT_EQ(szName, u"kept");
    SetLocalHostEntrySource(fnPrevious);

    // The real computer: some name and a dotted address.
    EXPECT_TRUE(GetLocalHostNameAndIp(&szAddress, &szName));
    EXPECT_TRUE(ParseIpAddress(szAddress, nullptr, nullptr));
}

TEST(CommonNet, StaticAddressRunsOnlyCheckedArgumentVectors) {
    std::vector<std::vector<CString>> xRuns;
    // The runner gets the argument vector and its timeout; recording each vector lets the test
    // check exact arguments, and no run may wait more than 5000 ms.
    auto fnPrevious = SetNetworkCommandRunner([&](const std::vector<CString>& xArgs, DWORD dwTimeoutMs) {
        EXPECT_LE(dwTimeoutMs, 5000u);
        xRuns.push_back(xArgs);
        return TRUE;
    });
    // An empty mask becomes a /24 prefix, and two commands run in order: modify the connection,
    // then bring it up.
    EXPECT_TRUE(SetStaticIpAddress(u"Wired connection 1", u"192.168.1.50", u"", u"192.168.1.1"));
    ASSERT_EQ(xRuns.size(), 2u);
    std::vector<CString> xModify = {u"nmcli",        u"connection", u"modify",         u"Wired connection 1",
                                    u"ipv4.method",  u"manual",     u"ipv4.addresses", u"192.168.1.50/24",
                                    u"ipv4.gateway", u"192.168.1.1"};
    EXPECT_EQ(xRuns[0], xModify);
    std::vector<CString> xUp = {u"nmcli", u"connection", u"up", u"Wired connection 1"};
    EXPECT_EQ(xRuns[1], xUp);

    xRuns.clear();
    EXPECT_TRUE(SetStaticIpAddress(u"lan", u"10.1.2.3", u"255.255.0.0", u""));
    ASSERT_EQ(xRuns.size(), 2u);
    EXPECT_EQ(xRuns[0][7], u"10.1.2.3/16");
    EXPECT_EQ(xRuns[0][9], u"");  // no gateway

    xRuns.clear();
    // Each row breaks one check: an empty connection or address, a quote, an ampersand, a line
    // break, a leading dash, trailing text, three parts, a part over 255, a non-contiguous mask or
    // a stray character in the gateway.
    LPCWSTR xRefused[][4] = {
        {u"", u"10.1.2.3", u"", u""},
        {u"lan", u"", u"", u""},
        {u"la\"n", u"10.1.2.3", u"", u""},
        {u"lan & del", u"10.1.2.3", u"", u""},
        {u"lan\r\nx", u"10.1.2.3", u"", u""},
        {u"-lan", u"10.1.2.3", u"", u""},
        {u"lan", u"10.1.2.3 & x", u"", u""},
        {u"lan", u"10.1.2", u"", u""},
        {u"lan", u"10.1.2.300", u"", u""},
        {u"lan", u"10.1.2.3", u"255.0.255.0", u""},
        {u"lan", u"10.1.2.3", u"", u"10.1.2.1%x"},
    };
    for (const auto& xCase : xRefused) {
        EXPECT_FALSE(SetStaticIpAddress(xCase[0], xCase[1], xCase[2], xCase[3])) << Narrow(xCase[0]);
    }
    // Refused input never reaches the runner.
    EXPECT_TRUE(xRuns.empty());

    // A command that fails or does not end in time makes the whole call fail.
    SetNetworkCommandRunner([&](const std::vector<CString>& xArgs, DWORD) {
        xRuns.push_back(xArgs);
        return FALSE;
    });
    EXPECT_FALSE(SetStaticIpAddress(u"lan", u"10.1.2.3", u"", u""));
    // The first failure stops the sequence: only the modify command ran, so the connection is not
    // brought up.
    EXPECT_EQ(xRuns.size(), 1u);
    SetNetworkCommandRunner(fnPrevious);
}

}  // namespace
