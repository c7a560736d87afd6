#include "lock.h"

#include "file_access.h"

#include <windows.h>

OS_LOCK_RESULT OS_TRY_LOCK(const char *PATH)
{
    wchar_t W[OS_PATH_MAX];
    if (!OS_WIDE_PATH(PATH, W, OS_PATH_MAX))
        return OS_LOCK_FAILED;
    // Shared every way, so that another event's open never fails: the lock is
    // the byte range taken below, not the open file. Opened for reading,
    // which a read-only lock file allows too.
    HANDLE H = CreateFileW(W, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return OS_LOCK_FAILED;
    // Kept open, not closed: the system drops the lock when the process ends,
    // however it ends.
    OVERLAPPED AT = {};
    if (LockFileEx(H, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &AT))
        return OS_LOCKED;
    DWORD E = GetLastError();
    CloseHandle(H); // only opened
    SetLastError(E);
    return E == ERROR_LOCK_VIOLATION ? OS_LOCK_BUSY : OS_LOCK_FAILED;
}

OS_LOCK_RESULT OS_TRY_LOCK_FILE(const char *PATH)
{
    (void)PATH; // see lock.h: Windows has no advisory lock on the file itself
    return OS_LOCKED;
}

long long OS_MONOTONIC_MS()
{
    return (long long)GetTickCount64();
}

void OS_PAUSE_MS(int MS)
{
    Sleep((DWORD)MS);
}
