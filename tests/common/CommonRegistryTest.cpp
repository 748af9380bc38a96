/*
 * Checks the registry wrappers: round trips of number, binary and multi-string values, terminated
 * and size-limited string reads, refusals on null arguments and missing keys, value-name listing,
 * per-adapter network settings, the local address choice, the default browser path, the IrDA port
 * lookup with its failure codes, and closing a window titled with the stored connection name. The
 * fixture helpers call the Reg* functions directly, so tests can plant raw values the wrappers
 * would never write and check that a failed call created no key. Tests expect a registry with
 * nothing stored when they begin.
 */
#include "common/CommonRegistry.h"

#include "platform/LastError.h"
#include "tests/RegistryTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

class CommonRegistryTest : public ::testing::Test {
protected:
    // Opens for reading and closes at once; only whether the open succeeds is used.
    static BOOL KeyExists(HKEY hRoot, LPCWSTR szSubKey) {
        HKEY hKey = nullptr;
        if (RegOpenKeyEx(hRoot, szSubKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
        RegCloseKey(hKey);
        return TRUE;
    }
    // Stores raw bytes of any kind, as another program might have.
    static void Store(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szName, DWORD nType, const void* pData, DWORD nSize) {
        // ASSERT inside a void helper returns only from the helper, so a failed store ends the
        // helper but the calling test runs on.
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyEx(hRoot, szSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(hKey, szName, 0, nType, static_cast<const BYTE*>(pData), nSize), ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    static void StoreText(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szName, const std::u16string& szText) {
        // Size is two bytes per character with no terminator added, so "abc" stores 6 bytes;
        // callers append u'\0' themselves when they want one.
        Store(hRoot, szSubKey, szName, REG_SZ, szText.data(), static_cast<DWORD>(szText.size() * 2));
    }

    // A fixture member, so gtest builds a new one for each test.
    CRegistryTestEnv m_xEnv;
};

TEST_F(CommonRegistryTest, SingleValuesRoundTrip) {
    // 0xDEADBEEF sets bits in all four bytes, so a truncated write would show.
    EXPECT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, u"Soft\\App", u"Count", 0xDEADBEEF));
    DWORD nValue = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, u"Soft\\App", u"Count", &nValue));
    EXPECT_EQ(nValue, 0xDEADBEEFu);

    const BYTE bytes[] = {0, 1, 2, 0xFF};
    EXPECT_TRUE(WriteRegistryBinary(HKEY_CURRENT_USER, u"Soft\\App", u"Blob", bytes, sizeof(bytes)));
    BYTE buffer[REGISTRY_READ_BYTES];
    DWORD nSize = 0;
    EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, u"Soft\\App", u"Blob", buffer, &nSize));
    EXPECT_EQ(nSize, 4u);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), std::vector<BYTE>(bytes, bytes + 4));
    // The size output is optional.
    EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, u"Soft\\App", u"Blob", buffer, nullptr));

    // 10.0.0.1: eight characters and two zeros, 20 bytes.
    EXPECT_TRUE(WriteRegistryMultiString(HKEY_CURRENT_USER, u"Soft\\App", u"Ip", u"10.0.0.1"));
    // Read back as raw bytes: 8 characters take 16 bytes and the two terminating zeros take 4
    // more, 20 in all, with bytes 16 to 19 zero.
    EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, u"Soft\\App", u"Ip", buffer, &nSize));
    EXPECT_EQ(nSize, 20u);
    EXPECT_EQ(buffer[16] | buffer[17] | buffer[18] | buffer[19], 0);
    WCHAR szText[REGISTRY_STRING_BUFFER];
    // The string reader returns the text of the multi-string.
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, u"Soft\\App", u"Ip", szText));
    EXPECT_EQ(std::u16string(szText), u"10.0.0.1");
    // REGISTRY_MULTI_SZ_MAX characters are the inclusive limit: one more is refused.
    EXPECT_FALSE(WriteRegistryMultiString(HKEY_CURRENT_USER, u"Soft\\App", u"Long",
                                          std::u16string(REGISTRY_MULTI_SZ_MAX + 1, u'x').c_str()));
    EXPECT_TRUE(WriteRegistryMultiString(HKEY_CURRENT_USER, u"Soft\\App", u"Long",
                                         std::u16string(REGISTRY_MULTI_SZ_MAX, u'x').c_str()));

    EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, u"Soft\\App", u"Count"));
    // Deleting twice fails the second time, and the failed read below leaves the output at 7.
    EXPECT_FALSE(DeleteRegistryValue(HKEY_CURRENT_USER, u"Soft\\App", u"Count"));
    nValue = 7;
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, u"Soft\\App", u"Count", &nValue));
    EXPECT_EQ(nValue, 7u);
}

TEST_F(CommonRegistryTest, StringsAreTerminatedAfterTheCharactersRead) {
    StoreText(HKEY_CURRENT_USER, u"T", u"Bare", u"abc");  // no terminator stored
    WCHAR szText[REGISTRY_STRING_BUFFER];
    // Filling with '#' makes a missing terminator show as extra characters after "abc".
    for (WCHAR& ch : szText) ch = u'#';
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, u"T", u"Bare", szText));
    EXPECT_EQ(std::u16string(szText), u"abc");
    // The largest text that fits: 1024 characters in 2048 bytes, terminated inside the buffer.
    StoreText(HKEY_CURRENT_USER, u"T", u"Full", std::u16string(1024, u'z'));
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, u"T", u"Full", szText));
    EXPECT_EQ(std::u16string(szText).size(), 1024u);
    // One character past the largest that fits is refused rather than cut.
    StoreText(HKEY_CURRENT_USER, u"T", u"TooLong", std::u16string(1025, u'z'));
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, u"T", u"TooLong", szText));
    // A shorter number reads zero-extended, not over the caller's old bytes.
    const BYTE two[] = {0x34, 0x12};
    Store(HKEY_CURRENT_USER, u"T", u"Short", REG_BINARY, two, 2);
    // All bits set beforehand: the two little-endian bytes 0x34, 0x12 must give exactly 0x1234,
    // upper bytes cleared.
    DWORD nValue = 0xFFFFFFFF;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, u"T", u"Short", &nValue));
    EXPECT_EQ(nValue, 0x1234u);
}

TEST_F(CommonRegistryTest, NullArgumentsAndMissingKeys) {
    DWORD nValue = 0;
    WCHAR szText[REGISTRY_STRING_BUFFER];
    BYTE buffer[REGISTRY_READ_BYTES];
    // Each null key name, value name or output makes the call fail.
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, nullptr, u"x", &nValue));
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, u"K", nullptr, &nValue));
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, u"K", u"x", nullptr));
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, u"K", u"x", nullptr));
    EXPECT_FALSE(ReadRegistryBinary(HKEY_CURRENT_USER, u"K", u"x", nullptr, nullptr));
    EXPECT_FALSE(WriteRegistryDword(HKEY_CURRENT_USER, nullptr, u"x", 1));
    EXPECT_FALSE(WriteRegistryMultiString(HKEY_CURRENT_USER, u"K", u"x", nullptr));
    EXPECT_FALSE(WriteRegistryBinary(HKEY_CURRENT_USER, u"K", u"x", nullptr, 0));
    EXPECT_FALSE(DeleteRegistryValue(HKEY_CURRENT_USER, u"K", nullptr));

    // Reading or deleting in a missing key fails and leaves no key behind.
    EXPECT_FALSE(ReadRegistryDword(HKEY_LOCAL_MACHINE, u"Missing\\Key", u"x", &nValue));
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, u"Missing\\Key", u"x", szText));
    EXPECT_FALSE(ReadRegistryBinary(HKEY_LOCAL_MACHINE, u"Missing\\Key", u"x", buffer, nullptr));
    EXPECT_FALSE(DeleteRegistryValue(HKEY_LOCAL_MACHINE, u"Missing\\Key", u"x"));
    // The failed calls created no key, not even the parent "Missing".
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Missing"));
    // A subkey path starting with a backslash is refused.
    EXPECT_FALSE(WriteRegistryDword(HKEY_LOCAL_MACHINE, u"\\Bad", u"x", 1));
}

TEST_F(CommonRegistryTest, ValueNamesOfAKey) {
    CList<CString, CString&> xNames;
    CString szOld(u"old");
    xNames.AddTail(szOld);
    int nCount = 5;
    // On a missing key the list is emptied of its old entry, the count set to 0, and no key
    // created.
    GetRegistryValueNames(HKEY_CURRENT_USER, u"Names", &nCount, &xNames);
    EXPECT_EQ(nCount, 0);
    EXPECT_TRUE(xNames.IsEmpty());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Names"));

    // Names at the REG_MAX_VALUE_NAME limit and the empty default name must both come back, in the
    // order written here.
    std::u16string szLongest(REG_MAX_VALUE_NAME, u'n');
    WriteRegistryDword(HKEY_CURRENT_USER, u"Names", u"One", 1);
    WriteRegistryDword(HKEY_CURRENT_USER, u"Names", szLongest.c_str(), 2);
    WriteRegistryDword(HKEY_CURRENT_USER, u"Names", u"", 3);
    WriteRegistryDword(HKEY_CURRENT_USER, u"Names", u"Three", 4);
    GetRegistryValueNames(HKEY_CURRENT_USER, u"Names", &nCount, &xNames);
    EXPECT_EQ(nCount, 4);
    ASSERT_EQ(xNames.GetCount(), 4);
    POSITION pos = xNames.GetHeadPosition();
    EXPECT_EQ(xNames.GetNext(pos), u"One");
    EXPECT_EQ(xNames.GetNext(pos).Str(), szLongest);
    EXPECT_EQ(xNames.GetNext(pos), u"");
    EXPECT_EQ(xNames.GetNext(pos), u"Three");  // every name read with a full-size buffer

    EXPECT_FALSE(ListRegistryKeyValues(HKEY_CURRENT_USER, nullptr, &xNames));
    // A null count or a handle that was never opened makes the listing fail.
    EXPECT_FALSE(ListRegistryKeyValues(reinterpret_cast<HKEY>(0x42), &nCount, &xNames));
}

TEST_F(CommonRegistryTest, NetworkSettings) {
    CString szIp(u"keep"), szMask(u"keep"), szGateway(u"keep");
    BOOL bDhcp = 7;
    // An empty or unknown adapter fails and leaves every output as it was; setting needs an
    // adapter name too.
    EXPECT_FALSE(GetNetworkSettings(&szIp, &bDhcp, CString(), &szMask, &szGateway));
    EXPECT_FALSE(GetNetworkSettings(&szIp, &bDhcp, CString(u"eth0"), &szMask, &szGateway));
    EXPECT_EQ(szIp, u"keep");
    EXPECT_EQ(bDhcp, 7);
    EXPECT_FALSE(SetNetworkSettings(CString(u"1.2.3.4"), FALSE, CString(), CString(), CString()));

    // DHCP: only the switch is written.
    EXPECT_TRUE(SetNetworkSettings(CString(u"1.2.3.4"), TRUE, CString(u"eth0"), CString(u"255.0.0.0"), CString()));
    DWORD nDhcp = 0;
    // Settings live under Comm\<adapter>\Parms\TcpIp in HKEY_LOCAL_MACHINE, with DHCP stored as 1.
    EXPECT_TRUE(ReadRegistryDword(HKEY_LOCAL_MACHINE, u"Comm\\eth0\\Parms\\TcpIp", u"EnableDHCP", &nDhcp));
    EXPECT_EQ(nDhcp, 1u);
    EXPECT_FALSE(GetNetworkSettings(&szIp, &bDhcp, CString(u"eth0"), nullptr, nullptr));  // no address stored

    // Fixed address without gateway: the gateway reads as unknown.
    EXPECT_TRUE(
        SetNetworkSettings(CString(u"192.168.5.9"), FALSE, CString(u"eth0"), CString(u"255.255.255.0"), CString()));
    EXPECT_TRUE(GetNetworkSettings(&szIp, &bDhcp, CString(u"eth0"), &szMask, &szGateway));
    EXPECT_EQ(szIp, u"192.168.5.9");
    EXPECT_EQ(bDhcp, FALSE);
    EXPECT_EQ(szMask, u"255.255.255.0");
    // A fixed address with no gateway reads the gateway back as the placeholder ?.?.?.?.
    EXPECT_EQ(szGateway, u"?.?.?.?");
    // The upper-case name still finds the eth0 settings, and every output may be null.
    EXPECT_TRUE(GetNetworkSettings(nullptr, nullptr, CString(u"ETH0"), nullptr, nullptr));
}

TEST_F(CommonRegistryTest, LocalIpSettingsChoice) {
    // Columns: look-up result and address, stored result and address, DHCP flag, then the expected
    // address, DHCP flag and validity.
    struct {
        BOOL bLookup;
        const char16_t* szLookup;
        BOOL bRegistry;
        const char16_t* szRegistry;
        BOOL bDhcp;
        const char16_t* szAddress;
        int nFromDhcp;
        int nValid;
    } cases[] = {
        {TRUE, u"10.0.0.5", TRUE, u"10.0.0.5", TRUE, u"10.0.0.5", 1, 1},
        {TRUE, u"10.0.0.5", TRUE, u"10.0.0.9", FALSE, u"10.0.0.9", 0, 1},  // the adapter's differs: it wins
        {TRUE, u"10.0.0.5", TRUE, u"0.0.0.0", FALSE, u"10.0.0.5", 0, 1},
        {TRUE, u"127.0.0.1", TRUE, u"10.0.0.9", FALSE, u"10.0.0.9", 0, 0},
        {TRUE, u"127.0.0.1", FALSE, u"localhost", FALSE, u"localhost", 0, 0},
        {TRUE, u"10.0.0.5", FALSE, u"localhost", FALSE, u"10.0.0.5", 0, 1},
        {FALSE, u"localhost", TRUE, u"10.0.0.9", TRUE, u"localhost", 1, 1},
        {FALSE, u"localhost", FALSE, u"localhost", FALSE, u"localhost", 0, 0},
        {TRUE, u"127.0.0.1", TRUE, u"127.0.0.0", FALSE, u"localhost", 0, 0},
    };
    // In every row nFromDhcp equals the DHCP flag passed in, and a loopback look-up never counts
    // as valid; when the look-up fails the result is "localhost" even if a stored address exists,
    // as the seventh row shows.
    for (const auto& xCase : cases) {
        CString szAddress;
        // The -1 presets prove both flags are written in every row.
        int nFromDhcp = -1, nValid = -1;
        CombineLocalIpSettings(xCase.bLookup, CString(xCase.szLookup), xCase.bRegistry, CString(xCase.szRegistry),
                               xCase.bDhcp, &szAddress, &nFromDhcp, &nValid);
        // Labels a failure with the first three characters of the look-up text.
        EXPECT_EQ(szAddress, xCase.szAddress) << std::string(xCase.szLookup, xCase.szLookup + 3);
        EXPECT_EQ(nFromDhcp, xCase.nFromDhcp);
        EXPECT_EQ(nValid, xCase.nValid);
    }

    // The whole function: the adapter's stored address comes back as the registry address.
    SetNetworkSettings(CString(u"10.1.2.3"), FALSE, CString(u"wlan0"), CString(), CString());
    CString szAddress, szComputer(u"x"), szRegistry, szLookup;
    int nFromDhcp = -1, nValid = -1;
    // The real look-up runs here, so its result depends on the machine; the return value says
    // whether it succeeded.
    BOOL bLookup =
        GetLocalIpSettings(CString(u"wlan0"), &szAddress, &nFromDhcp, &nValid, &szComputer, &szRegistry, &szLookup);
    EXPECT_EQ(szRegistry, u"10.1.2.3");
    EXPECT_EQ(nFromDhcp, 0);
    // Whatever the look-up finds here, a differing stored address wins; without a look-up the
    // address stays "localhost".
    EXPECT_EQ(szAddress, bLookup ? u"10.1.2.3" : u"localhost");
    if (!bLookup) {
        EXPECT_EQ(szLookup, u"localhost");
    }
}

TEST_F(CommonRegistryTest, DefaultBrowserPath) {
    // Each command is stored as the default value of http\shell\open\command, and only a quoted
    // executable path is taken out; leading spaces before the quote are allowed.
    struct {
        const char16_t* szCommand;
        BOOL bOk;
        const char16_t* szPath;
    } cases[] = {
        {u"\"C:\\Program Files\\Web\\browser.exe\" -osint -url \"%1\"", TRUE, u"C:\\Program Files\\Web\\browser.exe"},
        {u"  \"C:\\b.exe\"", TRUE, u"C:\\b.exe"},
        {u"C:\\Web\\browser.exe -url %1", FALSE, u"unchanged"},  // not quoted
        {u"\"C:\\Web\\BROWSER.EXE\" %1", FALSE, u"unchanged"},   // the match is case-sensitive
        {u"\"/usr/bin/firefox\" %u", FALSE, u"unchanged"},
    };
    CString szPath;
    // With nothing registered the call fails, and a null output is refused.
    EXPECT_FALSE(GetDefaultBrowserPath(&szPath));  // nothing registered
    EXPECT_FALSE(GetDefaultBrowserPath(nullptr));
    for (const auto& xCase : cases) {
        // The empty value name stores the key's default value, here with a terminator appended.
        StoreText(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", u"", std::u16string(xCase.szCommand) + u'\0');
        // Reset each round so a failed call must leave the path untouched.
        szPath = u"unchanged";
        EXPECT_EQ(GetDefaultBrowserPath(&szPath), xCase.bOk);
        EXPECT_EQ(szPath, xCase.szPath);
    }
}

TEST_F(CommonRegistryTest, IrdaPortAndItsFailureCodes) {
    // Clearing the last error first proves the lookup itself sets ERROR_FILE_NOT_FOUND.
    SetLastError(0);
    // Each missing step yields its own code: 255 with no Comm\IrDA key, and the key Comm is not
    // created.
    EXPECT_EQ(GetIrdaComPort(), 255);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Comm"));

    // The key now exists but has neither a Port value nor a Linkage subkey.
    WriteRegistryBinary(HKEY_LOCAL_MACHINE, u"Comm\\IrDA", u"Other", reinterpret_cast<const BYTE*>("x"), 1);
    EXPECT_EQ(GetIrdaComPort(), 253);  // no port of its own, no linkage
    // Linkage exists but holds no Bind value.
    StoreText(HKEY_LOCAL_MACHINE, u"Comm\\IrDA\\Linkage", u"Other", u"x");
    EXPECT_EQ(GetIrdaComPort(), 252);
    // The binding stored without any terminator: read no further than its bytes.
    StoreText(HKEY_LOCAL_MACHINE, u"Comm\\IrDA\\Linkage", u"Bind", u"Irsir1");
    // Bind points at Comm\Irsir1\Parms, which does not exist yet.
    EXPECT_EQ(GetIrdaComPort(), 250);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    WriteRegistryBinary(HKEY_LOCAL_MACHINE, u"Comm\\Irsir1\\Parms", u"Other", reinterpret_cast<const BYTE*>("x"), 1);
    // The Parms key exists without a Port value.
    EXPECT_EQ(GetIrdaComPort(), 249);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, u"Comm\\Irsir1\\Parms", u"Port", 0x103);
    EXPECT_EQ(GetIrdaComPort(), 3);  // the low byte
    // A binding whose key path would exceed 127 characters is refused.
    StoreText(HKEY_LOCAL_MACHINE, u"Comm\\IrDA\\Linkage", u"Bind", std::u16string(120, u'b') + u'\0' + u'\0');
    EXPECT_EQ(GetIrdaComPort(), 250);
    // A port of its own wins.
    WriteRegistryDword(HKEY_LOCAL_MACHINE, u"Comm\\IrDA", u"Port", 5);
    EXPECT_EQ(GetIrdaComPort(), 5);
}

// A window that records what was sent to it.
class CTestWindow : public CWndTarget {
public:
    // Keeps the title the enumeration callback compares.
    explicit CTestWindow(const char16_t* szTitle) : m_szTitle(szTitle) {}
    // Queued messages are accepted and dropped, so only messages handled at once are recorded.
    BOOL QueueMessage(UINT, WPARAM, LPARAM) override { return TRUE; }
    CString GetTitle() const override { return m_szTitle; }
    // Records the message and reports it handled by returning 1.
    LRESULT HandleMessageNow(UINT nMsg, WPARAM, LPARAM) override {
        m_xSent.push_back(nMsg);
        return 1;
    }
    CString m_szTitle;
    std::vector<UINT> m_xSent;
};

TEST_F(CommonRegistryTest, ConnectionNameAndItsWindow) {
    // 2048 characters, the size the long name is cut to fit below.
    WCHAR szBuffer[2048] = u"unchanged";
    // No name stored: the buffer keeps its text.
    GetConnectionName(szBuffer);
    EXPECT_EQ(std::u16string(szBuffer), u"unchanged");
    CTestWindow xWindow(u"Connected to Office VPN - 00:12");
    EXPECT_TRUE(CloseConnectionWindowProc(&xWindow, 0));  // no connection: go on

    StoreText(HKEY_CURRENT_USER, u"ControlPanel\\Comm", u"Cnct", u"Office VPN");  // stored without terminator
    GetConnectionName(szBuffer);
    EXPECT_EQ(std::u16string(szBuffer), u"Office VPN");

    CTestWindow xOther(u"Notepad");
    // A title without the name is left alone and enumeration goes on.
    EXPECT_TRUE(CloseConnectionWindowProc(&xOther, 0));
    EXPECT_TRUE(xOther.m_xSent.empty());
    // The matching window gets WM_CLOSE handled at once, and FALSE stops the enumeration.
    EXPECT_FALSE(CloseConnectionWindowProc(&xWindow, 0));
    EXPECT_EQ(xWindow.m_xSent, std::vector<UINT>{WM_CLOSE});

    // The name is found only within the title's first 49 characters.
    CTestWindow xLong((std::u16string(45, u'-') + u"Office VPN").c_str());
    EXPECT_TRUE(CloseConnectionWindowProc(&xLong, 0));

    StoreText(HKEY_CURRENT_USER, u"ControlPanel\\Comm", u"Cnct", u"USB Socket Default");
    CTestWindow xUsb(u"USB Socket Default");
    // This name closes nothing, even a window whose title equals it.
    EXPECT_TRUE(CloseConnectionWindowProc(&xUsb, 0));
    EXPECT_TRUE(xUsb.m_xSent.empty());

    // A name longer than the caller's buffer allows is cut to 2047 characters.
    StoreText(HKEY_CURRENT_USER, u"ControlPanel\\Comm", u"Cnct", std::u16string(3000, u'c'));
    GetConnectionName(szBuffer);
    EXPECT_EQ(std::u16string(szBuffer).size(), 2047u);
}

}  // namespace
