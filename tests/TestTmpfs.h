#pragma once
// A small file system of a test's own (tmpfs), for what only a real one shows, such as being
// full. It is mounted on a folder in a mount namespace that the calling thread makes for
// itself, so nothing else on the machine sees it, and the thread goes back to the namespace
// and working folder it had when the object goes. Needs the right to mount (root); where that
// is missing, IsMounted() is false and Why() says what failed.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class CThreadTmpfs {
public:
    CThreadTmpfs(const std::string& szDir, int nKiB, int nInodes) {
        m_hOldNamespace = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        m_hOldCwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_hOldNamespace < 0 || m_hOldCwd < 0) {
            m_szWhy = "cannot keep this thread's mount namespace: " + std::string(strerror(errno));
            return;
        }
        if (unshare(CLONE_NEWNS) != 0) {
            m_szWhy = "no mount namespace of its own: " + std::string(strerror(errno));
            return;
        }
        m_bUnshared = true;
        // Mounts made here must not reach the namespace the thread came from.
        const std::string szOptions = "size=" + std::to_string(nKiB) + "k,nr_inodes=" + std::to_string(nInodes);
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tavelin-test", szDir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, szOptions.c_str()) != 0) {
            m_szWhy = "cannot mount a tmpfs: " + std::string(strerror(errno));
            return;
        }
        m_szDir = szDir;
    }
    ~CThreadTmpfs() {
        if (!m_szDir.empty()) umount2(m_szDir.c_str(), MNT_DETACH);
        // Entering a namespace moves the thread to its root folder: back to where it was.
        if (m_bUnshared && setns(m_hOldNamespace, CLONE_NEWNS) == 0 && fchdir(m_hOldCwd) != 0) perror("fchdir");
        if (m_hOldNamespace >= 0) close(m_hOldNamespace);
        if (m_hOldCwd >= 0) close(m_hOldCwd);
    }
    CThreadTmpfs(const CThreadTmpfs&) = delete;
    CThreadTmpfs& operator=(const CThreadTmpfs&) = delete;

    bool IsMounted() const { return !m_szDir.empty(); }
    const std::string& Why() const { return m_szWhy; }

private:
    int m_hOldNamespace = -1;
    int m_hOldCwd = -1;
    bool m_bUnshared = false;
    std::string m_szDir;
    std::string m_szWhy;
};
