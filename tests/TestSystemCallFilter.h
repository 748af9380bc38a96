#pragma once
// System-call filters for tests that must meet a system call's refusal, or act at the very
// moment a thread makes one. A filter belongs to the thread that sets it (and to threads it
// starts later) for the rest of its life and cannot be taken back: set it only on a thread of
// the test's own. Both need no privilege; where the system has no such filters they fail
// with errno set, and the test skips.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <future>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_filter {

#if defined(__x86_64__)
const uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
const uint32_t kArch = 0;
#endif

// Sets a filter that answers nAction for system call nNr and lets every other call through;
// the seccomp call's result.
inline long SetFilter(long nNr, uint32_t nAction, unsigned int nFlags) {
    if (kArch == 0) {
        errno = ENOSYS;
        return -1;
    }
    struct sock_filter axProgram[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nNr), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, nAction),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog xProgram = {static_cast<unsigned short>(sizeof(axProgram) / sizeof(axProgram[0])), axProgram};
    // Without the flag only a privileged thread may filter; it changes nothing for a test.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, nFlags, &xProgram);
}

// Sets a filter that answers nAction for system call nNr when the low 32 bits of its argument
// nArg are one of axValues, and lets every other call through; the seccomp call's result.
inline long SetArgumentFilter(long nNr, int nArg, std::initializer_list<uint32_t> axValues, uint32_t nAction) {
    if (kArch == 0 || nArg < 0 || nArg > 5 || axValues.size() == 0 || axValues.size() > 200) {
        errno = kArch == 0 ? ENOSYS : EINVAL;
        return -1;
    }
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const uint32_t nLow = 4;
#else
    const uint32_t nLow = 0;
#endif
    const auto nValues = static_cast<unsigned char>(axValues.size());
    std::vector<struct sock_filter> axProgram = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        // Another call: on to the allowing return after the comparisons.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nNr), 0, static_cast<unsigned char>(nValues + 1)),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                 static_cast<uint32_t>(offsetof(struct seccomp_data, args) + 8 * nArg) + nLow),
    };
    unsigned char nLeft = nValues;
    for (const uint32_t nValue : axValues) axProgram.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nValue, nLeft--, 0));
    axProgram.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    axProgram.push_back(BPF_STMT(BPF_RET | BPF_K, nAction));
    struct sock_fprog xProgram = {static_cast<unsigned short>(axProgram.size()), axProgram.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &xProgram);
}

}  // namespace test_filter

// Makes system call nNr fail with nErrno on the calling thread, as a sandbox's filter does.
// false with errno set where the system has no such filters.
inline bool RefuseSystemCall(long nNr, int nErrno) {
    return test_filter::SetFilter(nNr, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(nErrno) & SECCOMP_RET_DATA), 0) == 0;
}

// The same only where argument nArg of the call is one of axValues: fcntl refused for some of its
// commands alone, as sandboxes that allow plain locks but no open-file-description locks do.
inline bool RefuseSystemCallFor(long nNr, int nArg, std::initializer_list<uint32_t> axValues, int nErrno) {
    return test_filter::SetArgumentFilter(nNr, nArg, axValues,
                                          SECCOMP_RET_ERRNO | (static_cast<uint32_t>(nErrno) & SECCOMP_RET_DATA)) == 0;
}

// Holds the calling thread at its first system call nNr while fnThen runs on a thread of its
// own, then lets the call go on; the same at the second with fnSecond, where given; later calls
// go on at once. So a test acts at an exact point of the code under test (another program's
// rename just as a save begins to write). After the object has gone, that system call fails
// with ENOSYS on the thread.
class CFirstSystemCallHook {
public:
    CFirstSystemCallHook(long nNr, std::function<void()> fnThen, std::function<void()> fnSecond = {})
        : m_fnThen(std::move(fnThen)), m_fnSecond(std::move(fnSecond)) {
        if (pipe2(m_ahStop, O_CLOEXEC) != 0) return;
        std::promise<int> xListener;
        std::future<int> xGot = xListener.get_future();
        // Started before the filter, which it would otherwise share.
        m_xAnswer = std::thread([this, xGot = std::move(xGot)]() mutable { Answer(xGot.get()); });
        m_hListener =
            static_cast<int>(test_filter::SetFilter(nNr, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER));
        const int nErrno = errno;
        xListener.set_value(m_hListener);
        errno = nErrno;
    }
    ~CFirstSystemCallHook() {
        if (m_ahStop[1] >= 0) {
            const char chStop = 's';
            (void)!write(m_ahStop[1], &chStop, 1);
        }
        if (m_xAnswer.joinable()) m_xAnswer.join();
        for (int hFd : {m_hListener, m_ahStop[0], m_ahStop[1]}) {
            if (hFd >= 0) close(hFd);
        }
    }
    CFirstSystemCallHook(const CFirstSystemCallHook&) = delete;
    CFirstSystemCallHook& operator=(const CFirstSystemCallHook&) = delete;

    // false with errno set where the hook could not be set.
    bool IsSet() const { return m_hListener >= 0; }
    bool HasRun() const { return m_bRan.load(); }

private:
    void Answer(int hListener) {
        if (hListener < 0) return;
        for (;;) {
            struct pollfd axPoll[2] = {{hListener, POLLIN, 0}, {m_ahStop[0], POLLIN, 0}};
            if (poll(axPoll, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if ((axPoll[1].revents & POLLIN) != 0) return;
            if ((axPoll[0].revents & POLLIN) == 0) {
                // Every filtered thread has ended.
                if ((axPoll[0].revents & (POLLHUP | POLLERR)) != 0) return;
                continue;
            }
            struct seccomp_notif xCall = {};
            if (ioctl(hListener, SECCOMP_IOCTL_NOTIF_RECV, &xCall) != 0) continue;
            const int nCall = m_nCalls++;
            if (nCall == 0) {
                m_fnThen();
                m_bRan = true;
            } else if (nCall == 1 && m_fnSecond) {
                m_fnSecond();
            }
            struct seccomp_notif_resp xGoOn = {};
            xGoOn.id = xCall.id;
            xGoOn.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ioctl(hListener, SECCOMP_IOCTL_NOTIF_SEND, &xGoOn);
        }
    }

    std::function<void()> m_fnThen, m_fnSecond;
    // Calls seen so far, on the answering thread only.
    int m_nCalls = 0;
    int m_ahStop[2] = {-1, -1};
    int m_hListener = -1;
    std::atomic<bool> m_bRan{false};
    std::thread m_xAnswer;
};
