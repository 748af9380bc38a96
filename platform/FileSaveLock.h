#pragma once
// The lock that whole-file saves of one file take on it while they change it or put another
// file in its place, so that two saves never work on it at once. Internal to the save.
//
// It is made of open-file-description locks of one byte each, far past any real file's end
// (each save its own byte, read or write as its descriptor allows), and a save holds the file
// when no other save's byte is there after it took its own. So it neither waits for nor is
// refused by another program's flock, which the kernel keeps apart from these locks, and it
// works on a descriptor open for reading only. Another program's lock of the kind over the
// whole file (fcntl or lockf; on NFS flock too) hides the saves' bytes: then the lock is not
// had, at once.

enum class ESaveLock {
    Held,
    // Another save held the file all the time the lock was waited for.
    Busy,
    // The lock cannot be had here; the last error says why: "File in use" for another
    // program's lock over the file, else the file system's or a sandbox's refusal of the call.
    NotHad,
};

// Takes the lock on the file open as hFile (not O_PATH) while the object lives, waiting a while
// for another save that holds it.
class CSaveLock {
public:
    explicit CSaveLock(int hFile);
    ~CSaveLock();
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;

    ESaveLock State() const { return m_eState; }

private:
    int m_hFile;
    ESaveLock m_eState = ESaveLock::NotHad;
    // The byte this save took, -1 while it holds none.
    long long m_nByte = -1;
};
