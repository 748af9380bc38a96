#pragma once
// Points the registry store at a fresh temporary directory for one test (XDG_CONFIG_HOME),
// and puts the environment back and removes the directory afterwards.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <stdlib.h>

class CRegistryTestEnv {
public:
    CRegistryTestEnv() {
        const char* szOld = std::getenv("XDG_CONFIG_HOME");
        if (szOld != nullptr) m_szOldXdg = szOld;
        const char* szTmp = std::getenv("TMPDIR");
        std::string szTemplate = std::string(szTmp != nullptr && *szTmp != 0 ? szTmp : "/tmp") + "/tavelin-reg-XXXXXX";
        if (mkdtemp(szTemplate.data()) != nullptr) m_szDir = szTemplate;
        m_szConfig = m_szDir + "/config";
        setenv("XDG_CONFIG_HOME", m_szConfig.c_str(), 1);
    }
    ~CRegistryTestEnv() {
        if (m_szOldXdg) {
            setenv("XDG_CONFIG_HOME", m_szOldXdg->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code xError;
        if (!m_szDir.empty()) std::filesystem::remove_all(m_szDir, xError);
    }
    CRegistryTestEnv(const CRegistryTestEnv&) = delete;
    CRegistryTestEnv& operator=(const CRegistryTestEnv&) = delete;

    // The temporary directory; the store is Store() inside it.
    const std::string& Dir() const { return m_szDir; }
    std::string Store() const { return m_szConfig + "/tavelin/registry"; }

private:
    std::string m_szDir;
    std::string m_szConfig;
    std::optional<std::string> m_szOldXdg;
};
