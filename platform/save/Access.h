#pragma once
// What a save asks of the file it saves over and of its folder.

#include "platform/FileOpen.h"
#include "platform/save/Common.h"

#include <string>

// Unknown where the kernel's answer does not settle it (FUSE, a filter); No with the last error.
enum class EMayWrite { Yes, No, Unknown };
// By the kernel's judgement of hFile (any descriptor), which is szName in hDir, without opening it.
EMayWrite MayWrite(int hFile, int hDir, const std::string& szName, const CFileSystem& xFs);
// The same for making and removing files in the folder hDir.
EMayWrite MayChangeFolder(int hDir, const CFileSystem& xFs);

// Before a file is changed or replaced: Done where szName in hDir still leads to hFile and its
// user may still write it; StartOver where the name leads elsewhere; Failed. Where the kernel
// cannot tell, an open for writing that changes nothing settles it (a lease waited for until
// pDeadline's end).
EEnd LookAt(int hFile, int hDir, const std::string& szName, const CFileSystem& xFs, CLeaseDeadline* pDeadline);
// Whether szName in hDir leads to the file of status xFile, which still has a name.
bool NameLeadsTo(int hDir, const std::string& szName, const struct stat& xFile);

// The extended attribute that holds a file's access list.
inline const char kAccessListName[] = "system.posix_acl_access";
// Whether hFile (any descriptor) has an access list beyond its mode bits; Unknown with errno.
enum class EAccessList { None, Some, Unknown };
EAccessList AccessListOf(int hFile);
// An extended attribute's value, or the list of names (szName null), of hFile (any
// descriptor); false with errno set.
bool ReadAttribute(int hFile, const char* szName, std::string* pszValue);
// Whether the folder lets files in but none out; also where that cannot be told.
bool IsAppendOnly(int hDir);

// Whether a rename or removal that failed with nErrno is worth another try, after a wait this
// call makes (about a second in all): a bridge that hears of a close late answers EBUSY.
bool WaitWhileBusy(const CFileSystem& xFs, int nErrno, int nTry);
// fnCall (0, or -1 with errno) tried again while WaitWhileBusy says so; its last answer.
template <class FnCall>
int RetriedWhileBusy(const CFileSystem& xFs, FnCall fnCall) {
    int nResult = fnCall();
    for (int nTry = 0; nResult != 0 && WaitWhileBusy(xFs, errno, nTry); ++nTry) nResult = fnCall();
    return nResult;
}
