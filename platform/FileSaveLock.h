#pragma once
// The lock that whole-file saves of one file take on it while they change it or put another
// file in its place, so that two saves never work on it at once. Internal to the save.

// Holds the file open as hFile (any other descriptor of it waits) while the object lives.
// Waits a while for another save that holds it; a file system without such locks has nobody
// to wait for.
class CSaveLock {
public:
    explicit CSaveLock(int hFile);
    ~CSaveLock();
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;

    // Another save held the file all the time the lock was waited for.
    bool IsBusy() const { return m_bBusy; }

private:
    int m_hFile;
    bool m_bHeld = false;
    bool m_bBusy = false;
};
