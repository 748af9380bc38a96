/*
 * Keeps registry keys as a directory tree under the user's config directory, with one text values
 * file per key directory. Key names are lower-cased and escaped into directory names, or hashed
 * when too long, while value names are escaped into the lines of the values file. Reads open and
 * parse that file; writes format the whole value list into a uniquely named temporary file, flush
 * it and rename it over the old one. CRegKeyWriteLock holds a process-wide mutex and an exclusive
 * flock on the key's directory so that read-modify-write sequences do not interleave. RegMakeDirs
 * creates the missing directories along a path.
 */
#include "platform/RegistryStore.h"

#include "platform/CharCase.h"
#include "platform/FileBytes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds a '.', which RegEncodeKeyName never emits, so no sub-key directory can share this name.
const char* const kValuesFile = "values.reg";
const char* const kHeader = "tavelin-registry 1";
// Encoded key names longer than this become a hash, well inside NAME_MAX.
const size_t kMaxEncodedName = 200;

// One mutex for every key, so within this process only one CRegKeyWriteLock is held at a time; the
// flock handles other processes.
std::mutex g_xWriteMutex;

const char kHex[] = "0123456789ABCDEF";

// Writes the unit as '%' and four upper-case hex digits, high nibble first: a blank (0x0020)
// becomes "%0020".
void AppendUnitEscape(std::string& szOut, char16_t ch) {
    szOut += '%';
    for (int nShift = 12; nShift >= 0; nShift -= 4) szOut += kHex[(ch >> nShift) & 0xF];
}

// Returns -1 for anything that is not a hex digit, which makes every caller reject the text.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

bool IsNameChar(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'.' ||
           ch == u'_' || ch == u'-';
}

// Unlike key names, value names keep their case and '.', because they are stored inside a file
// rather than used as directory names.
std::string EncodeValueName(std::u16string_view szName) {
    std::string szOut;
    for (char16_t ch : szName) {
        if (IsNameChar(ch)) {
            szOut += static_cast<char>(ch);
        } else {
            AppendUnitEscape(szOut, ch);
        }
    }
    return szOut;
}

// Reverses EncodeValueName, so "a%0020b" gives "a b". It rejects raw characters outside the name
// set (such as a blank) and escapes with fewer than four hex digits, and it accepts lower-case hex
// digits too.
BOOL DecodeValueName(std::string_view szText, std::u16string* pszName) {
    pszName->clear();
    for (size_t i = 0; i < szText.size();) {
        char ch = szText[i];
        if (ch != '%') {
            if (!IsNameChar(static_cast<unsigned char>(ch))) return FALSE;
            *pszName += static_cast<char16_t>(ch);
            i++;
            continue;
        }
        // The escape needs '%' plus four digits at i..i+4, so i+5 must not pass the end.
        if (i + 5 > szText.size()) return FALSE;
        unsigned nUnit = 0;
        for (size_t k = 1; k <= 4; k++) {
            int nDigit = HexDigit(szText[i + k]);
            if (nDigit < 0) return FALSE;
            nUnit = nUnit * 16 + static_cast<unsigned>(nDigit);
        }
        *pszName += static_cast<char16_t>(nUnit);
        i += 5;
    }
    return TRUE;
}

BOOL ParseType(std::string_view szText, DWORD* pnType) {
    // With at most ten digits the 64-bit sum cannot overflow (its largest value is 9999999999),
    // and the check below rejects anything above 32 bits, such as "4294967296".
    if (szText.empty() || szText.size() > 10) return FALSE;
    unsigned long long nValue = 0;
    for (char ch : szText) {
        if (ch < '0' || ch > '9') return FALSE;
        nValue = nValue * 10 + static_cast<unsigned>(ch - '0');
    }
    if (nValue > 0xFFFFFFFFull) return FALSE;
    *pnType = static_cast<DWORD>(nValue);
    return TRUE;
}

BOOL ParseHexData(std::string_view szText, std::vector<BYTE>* pData) {
    // An odd count means a half byte and is rejected; empty text gives empty data, which is valid
    // for a zero-length value.
    if (szText.size() % 2 != 0) return FALSE;
    pData->clear();
    pData->reserve(szText.size() / 2);
    for (size_t i = 0; i < szText.size(); i += 2) {
        int nHigh = HexDigit(szText[i]);
        int nLow = HexDigit(szText[i + 1]);
        if (nHigh < 0 || nLow < 0) return FALSE;
        pData->push_back(static_cast<BYTE>(nHigh * 16 + nLow));
    }
    return TRUE;
}

// Two differently seeded FNV-1a hashes: 128 bits, so distinct long names do not meet.
std::string HashName(std::u16string_view szName) {
    // Feeds each UTF-16 unit as two bytes, low byte first, into both hashes.
    unsigned long long nA = 0xcbf29ce484222325ull;
    unsigned long long nB = 0x84222325cbf29ce4ull;
    for (char16_t ch : szName) {
        for (int nByte = 0; nByte < 2; nByte++) {
            unsigned nValue = (ch >> (8 * nByte)) & 0xFF;
            nA = (nA ^ nValue) * 0x100000001b3ull;
            nB = (nB ^ (nValue + 0x5Bu)) * 0x100000001b3ull;
        }
    }
    // Escapes only ever hold hex digits, so "%h" cannot start an ordinary encoded name; the result
    // is always 34 characters, which is below kMaxEncodedName.
    std::string szOut = "%h";
    for (unsigned long long nPart : {nA, nB}) {
        for (int nShift = 60; nShift >= 0; nShift -= 4) szOut += kHex[(nPart >> nShift) & 0xF];
    }
    return szOut;
}

// Reads to end of file and retries on EINTR; any other read error stops the loop and sets *pbOk
// FALSE, leaving the text already read.
std::string ReadWholeFile(int hFile, BOOL* pbOk) {
    std::string szText;
    char buffer[4096];
    *pbOk = TRUE;
    for (;;) {
        ssize_t nRead = read(hFile, buffer, sizeof(buffer));
        if (nRead < 0) {
            if (errno == EINTR) continue;
            *pbOk = FALSE;
            break;
        }
        if (nRead == 0) break;
        szText.append(buffer, static_cast<size_t>(nRead));
    }
    return szText;
}

BOOL IsDirectory(const std::string& szPath) {
    struct stat xStat;
    return stat(szPath.c_str(), &xStat) == 0 && S_ISDIR(xStat.st_mode);
}

}  // namespace

// Tries an absolute XDG_CONFIG_HOME first, then an absolute HOME plus "/.config", then the passwd
// entry's home plus "/.config". It returns "" when none of these yields an absolute path.
std::string RegStoreBaseDir() {
    std::string szConfig;
    const char* szXdg = std::getenv("XDG_CONFIG_HOME");
    if (szXdg != nullptr && szXdg[0] == '/') {
        szConfig = szXdg;
    } else {
        // The base directory spec says a relative XDG_CONFIG_HOME is to be ignored.
        const char* szHome = std::getenv("HOME");
        std::string szHomeDir;
        if (szHome != nullptr && szHome[0] == '/') {
            szHomeDir = szHome;
        } else {
            struct passwd xEntry;
            struct passwd* pEntry = nullptr;
            char buffer[4096];
            // With the fixed 4096-byte buffer, an entry that does not fit makes getpwuid_r fail,
            // and the result is then "".
            if (getpwuid_r(getuid(), &xEntry, buffer, sizeof(buffer), &pEntry) == 0 && pEntry != nullptr &&
                pEntry->pw_dir != nullptr && pEntry->pw_dir[0] == '/') {
                szHomeDir = pEntry->pw_dir;
            }
        }
        if (szHomeDir.empty()) return std::string();
        szConfig = szHomeDir + "/.config";
    }
    return szConfig + "/tavelin/registry";
}

// Lower-casing before escaping sends names that differ only in case to one directory, so "My Key"
// and "my key" both become "my%0020key". The hash is also taken of the lowered name, and an empty
// name always goes to the hash.
std::string RegEncodeKeyName(std::u16string_view szName) {
    std::u16string szLower(szName);
    for (char16_t& ch : szLower) ch = WideToLower(ch);
    std::string szOut;
    for (char16_t ch : szLower) {
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'_' || ch == u'-') {
            szOut += static_cast<char>(ch);
        } else {
            AppendUnitEscape(szOut, ch);
        }
    }
    if (szOut.empty() || szOut.size() > kMaxEncodedName) return HashName(szLower);
    return szOut;
}

// Counts one unit per plain character and one per five-character escape, so "my%0020key" gives
// 2+1+3 = 6. Names holding a '.', such as the values file or a temporary file, give 0.
DWORD RegDecodedKeyNameLength(std::string_view szDirName) {
    if (szDirName.empty() || szDirName.find('.') != std::string_view::npos) return 0;
    if (szDirName.size() > 2 && szDirName.substr(0, 2) == "%h") return REG_MAX_KEY_NAME;  // hashed: length unknown
    DWORD nLength = 0;
    for (size_t i = 0; i < szDirName.size(); nLength++) i += szDirName[i] == '%' ? 5 : 1;
    return nLength;
}

BOOL RegNamesEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return FALSE;
    for (size_t i = 0; i < a.size(); i++) {
        if (WideToLower(a[i]) != WideToLower(b[i])) return FALSE;
    }
    return TRUE;
}

// Writes one line per value in vector order, for example type 4, name "n" and bytes {1,0,0,0} give
// "4 n 01000000". A value with no data leaves the line ending in a blank.
std::string RegFormatValues(const std::vector<CRegValue>& xValues) {
    std::string szText = kHeader;
    szText += '\n';
    for (const CRegValue& xValue : xValues) {
        szText += std::to_string(xValue.nType);
        szText += ' ';
        szText += EncodeValueName(xValue.szName);
        szText += ' ';
        for (BYTE nByte : xValue.xData) {
            szText += kHex[nByte >> 4];
            szText += kHex[nByte & 0xF];
        }
        szText += '\n';
    }
    return szText;
}

// The header must be the first non-blank line. Blank lines and a trailing '\r' are skipped, and
// text without a header, including empty text, returns FALSE. On failure the values already parsed
// stay in *pValues.
BOOL RegParseValues(std::string_view szText, std::vector<CRegValue>* pValues) {
    pValues->clear();
    BOOL bHeader = FALSE;
    while (!szText.empty()) {
        size_t nEnd = szText.find('\n');
        std::string_view szLine = szText.substr(0, nEnd);
        szText = nEnd == std::string_view::npos ? std::string_view() : szText.substr(nEnd + 1);
        if (!szLine.empty() && szLine.back() == '\r') szLine.remove_suffix(1);
        if (szLine.empty()) continue;
        if (!bHeader) {
            if (szLine != kHeader) return FALSE;
            bHeader = TRUE;
            continue;
        }
        size_t nFirst = szLine.find(' ');
        // Searches for the second blank after the first one, so a line with fewer than two blanks
        // is rejected.
        size_t nSecond = nFirst == std::string_view::npos ? nFirst : szLine.find(' ', nFirst + 1);
        if (nSecond == std::string_view::npos) return FALSE;
        CRegValue xValue;
        if (!ParseType(szLine.substr(0, nFirst), &xValue.nType) ||
            !DecodeValueName(szLine.substr(nFirst + 1, nSecond - nFirst - 1), &xValue.szName) ||
            !ParseHexData(szLine.substr(nSecond + 1), &xValue.xData)) {
            return FALSE;
        }
        pValues->push_back(std::move(xValue));
    }
    return bHeader;
}

// When the values file is missing, an existing directory (or any root) counts as an empty key and
// a missing directory as ERROR_KEY_DELETED. Other open failures give ERROR_CANTREAD.
LSTATUS RegReadValues(const std::string& szKeyDir, BOOL bRoot, std::vector<CRegValue>* pValues) {
    pValues->clear();
    std::string szFile = szKeyDir + "/" + kValuesFile;
    int hFile = open(szFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0) {
        if (errno != ENOENT) return ERROR_CANTREAD;
        if (bRoot || IsDirectory(szKeyDir)) return ERROR_SUCCESS;
        return ERROR_KEY_DELETED;
    }
    BOOL bOk = FALSE;
    std::string szText = ReadWholeFile(hFile, &bOk);
    close(hFile);
    if (!bOk) return ERROR_CANTREAD;
    if (!RegParseValues(szText, pValues)) {
        pValues->clear();
        return ERROR_REGISTRY_CORRUPT;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegWriteValues(const std::string& szKeyDir, const std::vector<CRegValue>& xValues) {
    static std::atomic<unsigned> s_nCounter{0};
    std::string szFile = szKeyDir + "/" + kValuesFile;
    // The temporary name holds a '.', so it can never be taken for a sub-key.
    std::string szTemp = szFile + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++s_nCounter);
    int hFile = open(szTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // ENOENT while creating means the key's directory is gone.
    if (hFile < 0) return errno == ENOENT ? ERROR_KEY_DELETED : ERROR_CANTWRITE;
    const std::string szText = RegFormatValues(xValues);
    size_t nWritten = 0;
    // fsync comes before the rename, so the replacing file's data is flushed first, and readers
    // see either the old file or the new one whole.
    BOOL bOk = WriteBytesAt(hFile, szText.data(), szText.size(), 0, &nWritten) == 0 && fsync(hFile) == 0;
    if (close(hFile) != 0) bOk = FALSE;
    if (bOk && rename(szTemp.c_str(), szFile.c_str()) == 0) return ERROR_SUCCESS;
    // Every failure path removes the temporary file.
    unlink(szTemp.c_str());
    return ERROR_CANTWRITE;
}

// Calls mkdir on each '/'-ended prefix and then on the whole path, so "/a/b" makes "/a" and then
// "/a/b". Each step overwrites *pbCreated, so it ends up describing only the last component.
LSTATUS RegMakeDirs(const std::string& szDir, BOOL* pbCreated) {
    *pbCreated = FALSE;
    if (szDir.empty() || szDir[0] != '/') return ERROR_CANTWRITE;
    for (size_t nPos = 1; nPos <= szDir.size(); nPos++) {
        if (nPos < szDir.size() && szDir[nPos] != '/') continue;
        std::string szPart = szDir.substr(0, nPos);
        if (mkdir(szPart.c_str(), 0700) == 0) {
            *pbCreated = TRUE;
        } else if (errno == EEXIST && IsDirectory(szPart)) {
            *pbCreated = FALSE;
        } else {
            // Permission-type errors map to ERROR_ACCESS_DENIED and all others to ERROR_CANTWRITE.
            return errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
        }
    }
    return ERROR_SUCCESS;
}

CRegKeyWriteLock::CRegKeyWriteLock(const std::string& szKeyDir) {
    // Takes the thread mutex before the flock. If the directory cannot be opened, only the mutex
    // is held; flock is retried only on EINTR.
    g_xWriteMutex.lock();
    m_hDir = open(szKeyDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_hDir >= 0) {
        while (flock(m_hDir, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

CRegKeyWriteLock::~CRegKeyWriteLock() {
    if (m_hDir >= 0) close(m_hDir);  // closing releases the flock
    // Releases in reverse order of taking: the file lock first, then the mutex.
    g_xWriteMutex.unlock();
}
