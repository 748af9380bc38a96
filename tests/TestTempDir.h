#pragma once
// A fresh directory under $TMPDIR (or /tmp) for one test, removed with everything in it.

#include "platform/CString.h"
#include "platform/Path.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CTestTempDir {
public:
    CTestTempDir() {
        const char* szBase = std::getenv("TMPDIR");
        std::string szTemplate = std::string(szBase != nullptr && *szBase != 0 ? szBase : "/tmp") + "/tavelin-XXXXXX";
        if (mkdtemp(szTemplate.data()) != nullptr) m_szPath = szTemplate;
    }
    ~CTestTempDir() {
        std::error_code xError;
        if (!m_szPath.empty()) std::filesystem::remove_all(m_szPath, xError);
    }
    CTestTempDir(const CTestTempDir&) = delete;
    CTestTempDir& operator=(const CTestTempDir&) = delete;

    bool IsValid() const { return !m_szPath.empty(); }
    // The directory, or a name inside it, as the program's wide path.
    CString Path(const std::string& szName = std::string()) const {
        return PathFromNative(szName.empty() ? m_szPath : m_szPath + "/" + szName);
    }
    void WriteFile(const std::string& szName, const std::string& szBytes) const {
        std::ofstream(m_szPath + "/" + szName, std::ios::binary) << szBytes;
    }
    void MakeDir(const std::string& szName) const { std::filesystem::create_directory(m_szPath + "/" + szName); }

private:
    std::string m_szPath;
};
