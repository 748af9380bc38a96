#pragma once
// What a save asks of the file it saves over and of its folder: may this user write them, does
// the name still lead to the file, what does the file carry.

#include "platform/FileOpen.h"
#include "platform/save/Common.h"

#include <string>

// Unknown where no answer of the kernel settles it (FUSE, a kind not told, a filter): only an
// open does. No with the last error set.
enum class EMayWrite { Yes, No, Unknown };
// By the kernel's judgement of hFile (any descriptor), which is szName in hDir (mode, access
// list, read-only mount, immutable file), without opening it.
EMayWrite MayWrite(int hFile, int hDir, const std::string& szName, const CFileSystem& xFs);
// The same for making and removing files in the folder hDir.
EMayWrite MayChangeFolder(int hDir, const CFileSystem& xFs);

// The one question before a file is changed or replaced: Done where szName in hDir still leads
// to the file hFile and its user may still write it; StartOver where the name leads elsewhere;
// Failed where it may not be written. Where the kernel cannot tell, a descriptor open for
// writing settles it, else an open for writing that changes nothing (waiting for a lease until
// pDeadline's end); where a bridge takes none, the kernel's answer stands.
EEnd LookAt(int hFile, int hDir, const std::string& szName, const CFileSystem& xFs, CLeaseDeadline* pDeadline);
// Whether szName in hDir leads to the file of status xFile, which still has a name.
bool NameLeadsTo(int hDir, const std::string& szName, const struct stat& xFile);

// Unknown: no answer (a filter, a file system without lists), errno says what it got.
enum class EAccessList { None, Some, Unknown };
// Whether the file (any descriptor) has an access list beyond its mode bits.
EAccessList AccessListOf(int hFile);
// An extended attribute's value, or the list of names (szName null), of the file hFile (any
// descriptor); false with errno set.
bool ReadAttribute(int hFile, const char* szName, std::string* pszValue);
// Whether the folder lets files in but none out; also where that cannot be told.
bool IsAppendOnly(int hDir);

// Whether a rename or removal that failed with nErrno is worth another try, after a wait this
// call makes (the nTry-th; about a second in all): a bridge hears of a close only after close
// has returned, and renames or removes no file it has open (EBUSY).
bool WaitWhileBusy(const CFileSystem& xFs, int nErrno, int nTry);
// fnCall (0, or -1 with errno) tried again while WaitWhileBusy says so; its last answer.
template <class FnCall>
int RetriedWhileBusy(const CFileSystem& xFs, FnCall fnCall) {
    int nResult = fnCall();
    for (int nTry = 0; nResult != 0 && WaitWhileBusy(xFs, errno, nTry); ++nTry) nResult = fnCall();
    return nResult;
}
