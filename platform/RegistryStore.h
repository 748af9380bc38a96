#pragma once
// The registry's files: where the store lives, how key names become directory names, and
// the one file per key that holds its values. Used by platform/Registry.cpp; no other code
// reads these files.
//
// A key's values file ("values.reg") is text:
//   tavelin-registry 1
//   <type> <name> <data>
// one line per value in the order the values were first set. The type is decimal, the data
// hexadecimal bytes; in the name, letters, digits, '.', '_' and '-' stand as they are and every
// other UTF-16 unit is written "%XXXX", so a name never holds a blank or a line break.

#include "platform/Registry.h"
#include "platform/Types.h"

#include <string>
#include <string_view>
#include <vector>

struct CRegValue {
    DWORD nType = REG_NONE;
    std::u16string szName;
    std::vector<BYTE> xData;
};

// The store's directory ("" when no home can be found); read from the environment each time.
std::string RegStoreBaseDir();

// The directory name for one part of a key path: letters lower-cased (names compare without
// case), only [a-z0-9_-] kept as they are, everything else "%XXXX"; a name whose encoding
// would be too long for a file name becomes "%h" and a hash. The result never holds '/', '.'
// or nothing at all, so it cannot name the parent, the key itself or the values file.
std::string RegEncodeKeyName(std::u16string_view szName);
// The length of the key name a directory name stands for, 0 when it is no key's name.
DWORD RegDecodedKeyNameLength(std::string_view szDirName);

BOOL RegNamesEqual(std::u16string_view a, std::u16string_view b);

std::string RegFormatValues(const std::vector<CRegValue>& xValues);
// FALSE for a text that is not a well-formed values file.
BOOL RegParseValues(std::string_view szText, std::vector<CRegValue>* pValues);

// The values of the key in szKeyDir. A missing values file is an empty key, unless the key's
// directory is gone as well (ERROR_KEY_DELETED, or an empty key for a root: bRoot).
LSTATUS RegReadValues(const std::string& szKeyDir, BOOL bRoot, std::vector<CRegValue>* pValues);
// Replaces the key's values file as a whole. The caller holds the key's write lock.
LSTATUS RegWriteValues(const std::string& szKeyDir, const std::vector<CRegValue>& xValues);

// Makes the directory and any missing parents (mode 0700); *pbCreated tells whether the last
// one was new.
LSTATUS RegMakeDirs(const std::string& szDir, BOOL* pbCreated);

// Serialises read-modify-write of one key's values among threads and processes.
class CRegKeyWriteLock {
public:
    explicit CRegKeyWriteLock(const std::string& szKeyDir);
    ~CRegKeyWriteLock();
    CRegKeyWriteLock(const CRegKeyWriteLock&) = delete;
    CRegKeyWriteLock& operator=(const CRegKeyWriteLock&) = delete;

private:
    int m_hDir = -1;
};
