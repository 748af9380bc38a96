/*
 * Exercises the Windows-style registry calls against a file-backed store. Keys are created and
 * opened by path under fixed roots, and values keep their type and bytes across handles.
 * Enumeration, info queries, handle checks, key-name confinement, damaged files, concurrent
 * writers, the store location and the recorded application key are each checked. The fixture's
 * helpers wrap RegCreateKeyEx, RegQueryValueEx and RegSetValueEx. Its m_xEnv supplies the store
 * path and the directory that holds it, which the tests inspect on disk. Each TEST_F gets a new
 * fixture and so a new m_xEnv.
 */
#include "platform/Registry.h"

#include "tests/RegistryTestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
protected:
    // Creates or opens szSubKey with full access and records a test failure unless the call
    // succeeds. It returns the handle, or nullptr when the call left it unset, and fills
    // *pnDisposition when one is given.
    HKEY Create(HKEY hRoot, LPCWSTR szSubKey, DWORD* pnDisposition = nullptr) {
        HKEY hKey = nullptr;
        EXPECT_EQ(RegCreateKeyEx(hRoot, szSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                                 pnDisposition),
                  ERROR_SUCCESS);
        return hKey;
    }
    // Reads in two steps: the first call asks only for the size (and the type, into *pnType), and
    // the second fills a buffer of exactly that size. A failed first call returns the one-byte
    // vector {0xEE}, so a missing value stays distinct from an existing empty one, which comes
    // back as an empty vector.
    static std::vector<BYTE> Query(HKEY hKey, LPCWSTR szName, DWORD* pnType = nullptr) {
        DWORD nSize = 0;
        if (RegQueryValueEx(hKey, szName, nullptr, pnType, nullptr, &nSize) != ERROR_SUCCESS) return {0xEE};
        std::vector<BYTE> xData(nSize);
        EXPECT_EQ(RegQueryValueEx(hKey, szName, nullptr, nullptr, xData.data(), &nSize), ERROR_SUCCESS);
        return xData;
    }
    // Writes xData as it stands; an empty vector passes a size of zero, which is how the Empty
    // value below is stored.
    static LSTATUS Set(HKEY hKey, LPCWSTR szName, DWORD nType, const std::vector<BYTE>& xData) {
        return RegSetValueEx(hKey, szName, 0, nType, xData.data(), static_cast<DWORD>(xData.size()));
    }

    CRegistryTestEnv m_xEnv;
};

TEST_F(RegistryTest, OpeningNeverCreatesCreatingDoes) {
    // Starts non-null so the next check proves that a failed open writes nullptr back.
    HKEY hKey = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Comm\\IrDA", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(hKey, nullptr);
    // A failed open leaves nothing on disk: the store still does not exist.
    EXPECT_FALSE(fs::exists(m_xEnv.Store()));

    DWORD nDisposition = 0;
    HKEY hCreated = Create(HKEY_LOCAL_MACHINE, u"Comm\\IrDA", &nDisposition);
    EXPECT_EQ(nDisposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegCloseKey(hCreated), ERROR_SUCCESS);
    // The same path in another case opens the existing key rather than making a second one; the
    // handle is closed at once.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"comm\\irda", &nDisposition));
    EXPECT_EQ(nDisposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    // Key names compare without case; the parent was created on the way.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"COMM", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    HKEY hChild = nullptr;
    EXPECT_EQ(RegOpenKeyEx(hKey, u"IrDA", 0, KEY_READ, &hChild), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(hChild), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    // Not in another root.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Comm", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ValuesKeepKindAndBytes) {
    HKEY hKey = Create(HKEY_CURRENT_USER, u"Software\\Test");
    // Each vector must come back byte for byte, with the type it was written with.
    const std::vector<BYTE> xText = {'a', 0, 'b', 0, 0, 0};
    const std::vector<BYTE> xMulti = {'x', 0, 0, 0, 'y', 0, 0, 0, 0, 0};
    const std::vector<BYTE> xDword = {0x78, 0x56, 0x34, 0x12};
    const std::vector<BYTE> xBinary = {0, 0xFF, 0x0A, 0x0D, 0x20};
    EXPECT_EQ(Set(hKey, u"Text", REG_SZ, xText), ERROR_SUCCESS);
    EXPECT_EQ(Set(hKey, u"Multi", REG_MULTI_SZ, xMulti), ERROR_SUCCESS);
    EXPECT_EQ(Set(hKey, u"Number", REG_DWORD, xDword), ERROR_SUCCESS);
    EXPECT_EQ(Set(hKey, u"Bytes", REG_BINARY, xBinary), ERROR_SUCCESS);
    EXPECT_EQ(Set(hKey, u"Empty", REG_BINARY, {}), ERROR_SUCCESS);
    EXPECT_EQ(Set(hKey, nullptr, REG_SZ, xText), ERROR_SUCCESS);  // the default value
    RegCloseKey(hKey);

    // Read back through a new handle: the values were on disk.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    DWORD nType = 0;
    // Value names also match without case: "text" finds "Text".
    EXPECT_EQ(Query(hKey, u"text", &nType), xText);
    EXPECT_EQ(nType, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Query(hKey, u"Multi", &nType), xMulti);
    EXPECT_EQ(nType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(Query(hKey, u"Number", &nType), xDword);
    EXPECT_EQ(nType, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Query(hKey, u"Bytes", &nType), xBinary);
    // An empty value reads back as zero bytes, not as the {0xEE} that a failed lookup gives.
    EXPECT_EQ(Query(hKey, u"Empty"), std::vector<BYTE>());
    // An empty name reaches the same default value that the null name set above.
    EXPECT_EQ(Query(hKey, u""), xText);
    EXPECT_EQ(Query(hKey, u"Missing"), std::vector<BYTE>{0xEE});

    // A buffer too small: the size needed, and the buffer untouched.
    BYTE buffer[3] = {1, 2, 3};
    DWORD nSize = sizeof(buffer);
    EXPECT_EQ(RegQueryValueEx(hKey, u"Bytes", nullptr, nullptr, buffer, &nSize), ERROR_MORE_DATA);
    // 5 is the length of xBinary, the size the caller must provide.
    EXPECT_EQ(nSize, 5u);
    EXPECT_EQ(buffer[0], 1);
    // A buffer without a size pointer is rejected.
    EXPECT_EQ(RegQueryValueEx(hKey, u"Bytes", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);

    // A key opened to read is not written through.
    EXPECT_EQ(Set(hKey, u"Number", REG_DWORD, xBinary), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(hKey, u"Number"), ERROR_ACCESS_DENIED);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, ReplaceDeleteEnumerateAndInfo) {
    HKEY hKey = Create(HKEY_LOCAL_MACHINE, u"K");
    RegCloseKey(Create(hKey, u"Sub1"));
    RegCloseKey(Create(hKey, u"LongerSub"));
    Set(hKey, u"First", REG_DWORD, {1, 0, 0, 0});
    Set(hKey, u"Second", REG_BINARY, {1, 2, 3, 4, 5, 6});
    Set(hKey, u"Third", REG_DWORD, {3, 0, 0, 0});
    Set(hKey, u"FIRST", REG_DWORD, {9, 0, 0, 0});  // replaces, keeps its place and name
    EXPECT_EQ(RegDeleteValue(hKey, u"second"), ERROR_SUCCESS);
    // Deleting an absent value reports ERROR_FILE_NOT_FOUND; the name match ignores case here too.
    EXPECT_EQ(RegDeleteValue(hKey, u"second"), ERROR_FILE_NOT_FOUND);

    DWORD nSubKeys = 0, nMaxSubKey = 0, nValues = 0, nMaxName = 0, nMaxData = 0;
    ASSERT_EQ(RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, &nSubKeys, &nMaxSubKey, nullptr, &nValues, &nMaxName,
                              &nMaxData, nullptr, nullptr),
              ERROR_SUCCESS);
    // After the deletion there are two subkeys, and 9 is the length of "LongerSub". There are two
    // values, and 5 is the length of "First" and "Third" now that the six-letter "Second" is gone.
    // 4 bytes is the largest data now that its six bytes are gone, so the maxima follow deletions.
    EXPECT_EQ(nSubKeys, 2u);
    EXPECT_EQ(nMaxSubKey, 9u);
    EXPECT_EQ(nValues, 2u);
    EXPECT_EQ(nMaxName, 5u);
    EXPECT_EQ(nMaxData, 4u);

    WCHAR szName[16];
    BYTE data[4];
    const char16_t* expected[] = {u"First", u"Third"};
    const BYTE expectedFirst[] = {9, 3};
    // Enumeration keeps insertion order: index 0 is the replaced "First", still spelled as first
    // written and holding 9, and index 1 is "Third".
    for (DWORD i = 0; i < 2; i++) {
        // nLength goes in as room in characters and comes back as the name length without its
        // terminator, 5.
        DWORD nLength = 16;
        DWORD nSize = sizeof(data);
        DWORD nType = 0;
        ASSERT_EQ(RegEnumValue(hKey, i, szName, &nLength, nullptr, &nType, data, &nSize), ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(szName), expected[i]);
        EXPECT_EQ(nLength, 5u);
        EXPECT_EQ(nType, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(data[0], expectedFirst[i]);
    }
    DWORD nLength = 5;  // no room for the terminator
    EXPECT_EQ(RegEnumValue(hKey, 0, szName, &nLength, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    nLength = 16;
    // Index 2 is one past the last value.
    EXPECT_EQ(RegEnumValue(hKey, 2, szName, &nLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, HandlesThatAreNotOpenAreRefused) {
    HKEY hKey = Create(HKEY_CURRENT_USER, u"A");
    EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    // A second close of the same handle is refused, and so is any later use of it.
    EXPECT_EQ(RegCloseKey(hKey), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(hKey, u"x", REG_DWORD, {1, 0, 0, 0}), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    HKEY hMadeUp = reinterpret_cast<HKEY>(0x1234);
    // A handle value never handed out is refused as well.
    EXPECT_EQ(RegQueryValueEx(hMadeUp, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // the roots stay usable
    // Values set straight on a root.
    EXPECT_EQ(Set(HKEY_CLASSES_ROOT, u"r", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
    // The root still serves values after being "closed", and the lookup ignores case.
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, u"R"), (std::vector<BYTE>{7, 0, 0, 0}));
}

TEST_F(RegistryTest, NoKeyNameReachesOutsideTheStore) {
    // Covers names that look like path steps, an absolute path, the per-key values file name and
    // an escape look-alike. Each must become an ordinary key under HKEY_CURRENT_USER.
    const char16_t* names[] = {u"..", u".", u"..\\..\\..\\escaped", u"a/../../b", u"/etc", u"values.reg", u"x%0041"};
    for (const char16_t* szName : names) {
        HKEY hKey = Create(HKEY_CURRENT_USER, szName);
        // The message narrows each UTF-16 unit to one byte, which is enough for these ASCII names.
        ASSERT_NE(hKey, nullptr) << std::string(szName, szName + std::char_traits<char16_t>::length(szName));
        EXPECT_EQ(Set(hKey, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    // Everything written lies inside the store, and the root itself got no value.
    for (const auto& xEntry : fs::recursive_directory_iterator(m_xEnv.Dir())) {
        std::string szPath = xEntry.path().string();
        // Each path found must either start with the store path or be a prefix of it, that is a
        // directory on the way to the store.
        EXPECT_EQ(szPath.rfind(m_xEnv.Store(), 0) == 0 || m_xEnv.Store().rfind(szPath, 0) == 0, true) << szPath;
    }
    EXPECT_FALSE(fs::exists(m_xEnv.Dir() + "/escaped"));
    // Had any name resolved to the root itself, v would have been set there.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"v"), std::vector<BYTE>{0xEE});
    // ".." is a key of its own, not the parent; "x%0041" is not "xA".
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"..", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    RegCloseKey(hKey);
    // x%0041 was stored under that exact name, so no key named xA exists.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"xA", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);

    struct {
        std::u16string szPath;
        LSTATUS nResult;
    } bad[] = {
        {u"\\lead", ERROR_BADKEY}, {u"a\\\\b", ERROR_BADKEY}, {std::u16string(256, u'k'), ERROR_INVALID_PARAMETER}};
    // A leading separator and an empty step between two separators are bad keys. 256 characters is
    // one more than the 255 accepted below.
    for (const auto& xCase : bad) {
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, xCase.szPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                                 nullptr),
                  xCase.nResult);
    }
    // The longest name, in letters that all need escaping, still fits a file name.
    RegCloseKey(Create(HKEY_CURRENT_USER, std::u16string(255, u'Ž').c_str()));
    // Opening with the lower-case letter finds the key made with the capital, so case is ignored
    // beyond ASCII too.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, std::u16string(255, u'ž').c_str(), 0, KEY_READ, &hKey), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, OddValueNamesSurviveTheFile) {
    HKEY hKey = Create(HKEY_CURRENT_USER, u"Names");
    const std::u16string szOdd = u"a b\n%0041 Ž \xD83D";  // blank, line break, escape look-alike, lone surrogate
    EXPECT_EQ(Set(hKey, szOdd.c_str(), REG_DWORD, {5, 0, 0, 0}), ERROR_SUCCESS);
    // A plain value written after the odd one shows that the odd name did not spill into the next
    // entry.
    EXPECT_EQ(Set(hKey, u"A", REG_DWORD, {6, 0, 0, 0}), ERROR_SUCCESS);
    RegCloseKey(hKey);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Names", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    WCHAR szName[64];
    DWORD nLength = 64;
    ASSERT_EQ(RegEnumValue(hKey, 0, szName, &nLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // Index 0 is the odd name, since it was added first. Building the string with nLength keeps
    // every character of the name, including the line break and the surrogate.
    EXPECT_EQ(std::u16string(szName, nLength), szOdd);
    EXPECT_EQ(Query(hKey, u"A"), (std::vector<BYTE>{6, 0, 0, 0}));
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, DamagedValuesFileIsReportedAndKept) {
    HKEY hKey = Create(HKEY_CURRENT_USER, u"Damaged");
    Set(hKey, u"x", REG_DWORD, {1, 0, 0, 0});
    // The test expects each key's values in a values.reg file, in a lower-case directory for the
    // key inside its root's directory.
    std::string szFile = m_xEnv.Store() + "/HKEY_CURRENT_USER/damaged/values.reg";
    ASSERT_TRUE(fs::exists(szFile));
    // Overwrites the file with content that the reader must reject.
    std::ofstream(szFile, std::ios::trunc) << "tavelin-registry 1\n4 x 0100zz\n";
    EXPECT_EQ(RegQueryValueEx(hKey, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_REGISTRY_CORRUPT);
    // A write is refused too, so the damaged content stays in place, as the comparison below
    // checks.
    EXPECT_EQ(Set(hKey, u"y", REG_DWORD, {2, 0, 0, 0}), ERROR_REGISTRY_CORRUPT);
    std::ifstream xIn(szFile);
    std::string szText((std::istreambuf_iterator<char>(xIn)), std::istreambuf_iterator<char>());
    EXPECT_EQ(szText, "tavelin-registry 1\n4 x 0100zz\n");  // not replaced by a partial file
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
    HKEY hKey = Create(HKEY_CURRENT_USER, u"Busy");
    std::vector<std::thread> xThreads;
    // Four threads each write 20 names of the form "v" + thread letter + index letter, so all 80
    // names differ; every thread uses the shared handle at once.
    for (int t = 0; t < 4; t++) {
        xThreads.emplace_back([hKey, t] {
            for (int i = 0; i < 20; i++) {
                std::u16string szName = u"v" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                        std::u16string(1, static_cast<char16_t>(u'a' + i));
                Set(hKey, szName.c_str(), REG_DWORD, {static_cast<BYTE>(i), 0, 0, 0});
            }
        });
    }
    for (std::thread& xThread : xThreads) xThread.join();
    DWORD nValues = 0;
    EXPECT_EQ(RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nValues, nullptr, nullptr,
                              nullptr, nullptr),
              ERROR_SUCCESS);
    // 80 means that no thread's value was lost to another thread's write.
    EXPECT_EQ(nValues, 80u);
    RegCloseKey(hKey);
}

TEST(RegistryStore, LocationFollowsTheEnvironment) {
    CRegistryTestEnv xEnv;
    std::string szStore = xEnv.Store();
    // With the test environment in place, the reported path is the store the environment set up.
    EXPECT_EQ(GetRegistryStorePath(), CString(std::u16string(szStore.begin(), szStore.end())));
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // ignored, as the base directory rules say
    const char* szHome = std::getenv("HOME");
    // The fallback under HOME is checked only when HOME is an absolute path.
    if (szHome != nullptr && szHome[0] == '/') {
        std::string szExpected = std::string(szHome) + "/.config/tavelin/registry";
        EXPECT_EQ(GetRegistryStorePath(), CString(std::u16string(szExpected.begin(), szExpected.end())));
    }
}

TEST(RegistryAppKey, RecordsTheName) {
    SetRegistryKey(u"Local AppWizard-Generated Applications");
    EXPECT_EQ(GetRegistryKey(), u"Local AppWizard-Generated Applications");
    // A null name clears the recorded key to empty.
    SetRegistryKey(nullptr);
    EXPECT_TRUE(GetRegistryKey().IsEmpty());
}

}  // namespace
