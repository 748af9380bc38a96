#pragma once
// Lets a test that runs as root meet files as an ordinary user does: takes from the calling
// thread the rights that let root ignore a file's access bits and owner (only this thread's:
// capabilities belong to threads) and gives them back when it goes. Nothing to do for a user
// without them.

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// What an ordinary user lacks: writing what its mode refuses, reading any folder, acting as
// every file's owner, giving a file to another user.
#define TEST_USER_CAPS \
    { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN, CAP_FSETID }

class CThreadWithoutCapabilities {
public:
    explicit CThreadWithoutCapabilities(std::initializer_list<int> xCaps = TEST_USER_CAPS) {
        if (syscall(SYS_capget, &m_xHeader, m_axSaved) != 0) return;
        __user_cap_data_struct axDropped[2] = {m_axSaved[0], m_axSaved[1]};
        for (int nCap : xCaps) axDropped[CAP_TO_INDEX(nCap)].effective &= ~CAP_TO_MASK(nCap);
        m_bChanged = syscall(SYS_capset, &m_xHeader, axDropped) == 0;
    }
    ~CThreadWithoutCapabilities() {
        if (m_bChanged) syscall(SYS_capset, &m_xHeader, m_axSaved);
    }
    CThreadWithoutCapabilities(const CThreadWithoutCapabilities&) = delete;
    CThreadWithoutCapabilities& operator=(const CThreadWithoutCapabilities&) = delete;

private:
    __user_cap_header_struct m_xHeader = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_axSaved[2] = {};
    bool m_bChanged = false;
};
