#include "lock.h"

#include "file_access.h"

#include <windows.h>

// Opens PATH and takes the lock on it without waiting.
static OS_LOCK_RESULT TRY_LOCK(const wchar_t *W)
{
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

// The wait here polls: tried again after a pause that
// grows to 20 ms. A LockFileEx that waits, on a handle opened for
// overlapped I/O, with a wait on its event that CancelIoEx ends, is what
// Windows offers, but wine (where the Windows build is tested) doesn't wait
// there and answers that a lock another process holds is granted.
OS_LOCK_RESULT OS_TAKE_LOCK(const char *PATH, long long MS)
{
    wchar_t W[OS_PATH_MAX];
    if (!OS_WIDE_PATH(PATH, W, OS_PATH_MAX))
        return OS_LOCK_FAILED;
    const unsigned long long START = GetTickCount64();
    DWORD PAUSE = 1;
    for (;;) {
        OS_LOCK_RESULT R = TRY_LOCK(W);
        if (R != OS_LOCK_BUSY || (long long)(GetTickCount64() - START) >= MS)
            return R;
        Sleep(PAUSE);
        PAUSE = PAUSE < 16 ? PAUSE * 2 : 20;
    }
}

OS_LOCK_RESULT OS_TAKE_LOCK_FILE(const char *PATH, long long MS, const uint64_t *OWN_DISK)
{
    (void)PATH; // see lock.h: Windows has no advisory lock on the file itself
    (void)MS;
    (void)OWN_DISK;
    return OS_LOCKED;
}

long long OS_MONOTONIC_MS()
{
    return (long long)GetTickCount64();
}
