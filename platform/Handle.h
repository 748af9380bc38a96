#pragma once
// HANDLE as the program uses it: a pointer to one of our objects (a COM port, a file, ...)
// kept in a table of live handles, so that a closed or made-up handle is refused with
// ERROR_INVALID_HANDLE instead of being followed. A call in progress keeps its object alive
// even when another thread closes the handle meanwhile.

#include "platform/Types.h"

#include <memory>

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

class CHandleObject {
public:
    virtual ~CHandleObject() = default;
    // Defaults refuse: not every kind of handle can be read or written.
    virtual BOOL Read(void* pBuffer, DWORD nToRead, DWORD* pnRead);
    virtual BOOL Write(const void* pBuffer, DWORD nToWrite, DWORD* pnWritten);
    virtual BOOL Flush();
    // Moves the position by nDistance from the start, the current position or the end
    // (FILE_BEGIN, FILE_CURRENT, FILE_END); the new position goes to *pnNew.
    virtual BOOL Seek(LONGLONG nDistance, DWORD nMethod, LONGLONG* pnNew);
};

// Enters the object into the table; the handle is the object's address.
HANDLE RegisterHandle(std::shared_ptr<CHandleObject> pObject);
// The live object behind a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<CHandleObject> FindHandle(HANDLE hObject);
void SetLastErrorInvalidHandle();

template <class T>
std::shared_ptr<T> FindHandleOf(HANDLE hObject) {
    std::shared_ptr<T> pObject = std::dynamic_pointer_cast<T>(FindHandle(hObject));
    if (pObject == nullptr) {
        SetLastErrorInvalidHandle();
    }
    return pObject;
}

BOOL CloseHandle(HANDLE hObject);
// Synchronous only: a non-null OVERLAPPED is refused with ERROR_INVALID_PARAMETER.
BOOL ReadFile(HANDLE hFile, LPVOID pBuffer, DWORD nToRead, LPDWORD pnRead, LPOVERLAPPED pOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID pBuffer, DWORD nToWrite, LPDWORD pnWritten, LPOVERLAPPED pOverlapped);
// Puts what was written to a file onto its storage.
BOOL FlushFileBuffers(HANDLE hFile);

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
// The new position's low 32 bits, the high ones in *pnDistanceHigh (which also carries the
// distance's high bits in; without it the distance is the signed 32-bit value, and a new
// position that does not fit 32 bits fails). INVALID_SET_FILE_POINTER with the last error set
// on failure (check GetLastError when the high part is given); a failed call does not move.
DWORD SetFilePointer(HANDLE hFile, LONG nDistance, LONG* pnDistanceHigh, DWORD nMethod);
