#pragma once
// Makes every write beyond nBytes of a file fail (EFBIG) while the object lives, as a write
// that fails midway does: the process's file-size limit, with its signal ignored so that
// the write reports the failure instead of ending the process. Both are put back at the end.

#include <csignal>
#include <sys/resource.h>

class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t nBytes) {
        m_bSet = getrlimit(RLIMIT_FSIZE, &m_xOld) == 0;
        m_pfnOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit xSmall = m_xOld;
        xSmall.rlim_cur = nBytes;
        m_bSet = m_bSet && setrlimit(RLIMIT_FSIZE, &xSmall) == 0;
    }
    ~CFileSizeLimit() {
        if (m_bSet) setrlimit(RLIMIT_FSIZE, &m_xOld);
        std::signal(SIGXFSZ, m_pfnOldSignal);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    bool IsSet() const { return m_bSet; }

private:
    struct rlimit m_xOld = {};
    void (*m_pfnOldSignal)(int) = SIG_DFL;
    bool m_bSet = false;
};
