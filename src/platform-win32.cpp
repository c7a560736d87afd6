#include "platform.h"

#include <cerrno>
#include <cstring>
#include <io.h>
#include <windows.h>

bool P_NOTHING_THERE(int ERR)
{
    // A file held open by another program, a folder or no permission all
    // give EACCES; only ENOENT means that nothing is there.
    return ERR == ENOENT;
}

bool P_SEEK(FILE *F, int64_t OFFSET)
{
    return _fseeki64(F, OFFSET, SEEK_SET) == 0;
}

static bool WRITE_ALL(HANDLE H, const unsigned char *P, size_t N)
{
    while (N > 0) {
        DWORD DONE = 0;
        if (!WriteFile(H, P, (DWORD)N, &DONE, NULL) || DONE == 0)
            return false;
        P += DONE;
        N -= DONE;
    }
    return true;
}

P_STORE_RESULT P_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N)
{
    if (!*PATH)
        return P_STORE_OPEN_FAILED;
    HANDLE H = CreateFileA(PATH, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return P_STORE_OPEN_FAILED;
    // Devices (NUL) take the bytes as they come: nothing to shorten or flush.
    bool DISK = GetFileType(H) == FILE_TYPE_DISK;
    bool OK = true;
    LARGE_INTEGER SIZE;
    if (DISK)
        OK = GetFileSizeEx(H, &SIZE) != 0;
    if (OK)
        OK = WRITE_ALL(H, BYTES, N); // at the start: the handle is new
    if (OK && DISK)
        OK = FlushFileBuffers(H) != 0;
    // The bytes after the new ones go last. Their cut need not reach the
    // disk: a reader takes the first N bytes only.
    if (OK && DISK && SIZE.QuadPart > (LONGLONG)N) {
        LARGE_INTEGER AT;
        AT.QuadPart = (LONGLONG)N;
        OK = SetFilePointerEx(H, AT, NULL, FILE_BEGIN) && SetEndOfFile(H);
    }
    if (!CloseHandle(H))
        OK = false;
    return OK ? P_STORED : P_STORE_WRITE_FAILED;
}

bool P_PUT_BACK(const char *PATH, const P_EARLIER *WAS)
{
    if (!WAS->THERE)
        return DeleteFileA(PATH) || GetLastError() == ERROR_FILE_NOT_FOUND;
    HANDLE H = CreateFileA(PATH, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    bool OK = true;
    if (GetFileType(H) == FILE_TYPE_DISK) {
        OK = WRITE_ALL(H, WAS->BYTES, WAS->N);
        if (OK && WAS->N < P_EARLIER_SIZE)
            OK = SetEndOfFile(H) != 0; // the file pointer stands just after them
        if (OK)
            OK = FlushFileBuffers(H) != 0;
    }
    if (!CloseHandle(H))
        OK = false;
    return OK;
}

bool P_SYNC(FILE *F)
{
    if (fflush(F) != 0)
        return false;
    HANDLE H = (HANDLE)_get_osfhandle(_fileno(F));
    if (H == INVALID_HANDLE_VALUE)
        return false;
    return GetFileType(H) != FILE_TYPE_DISK || FlushFileBuffers(H) != 0;
}

void P_KEEP_RUNNING_PAST_FILE_LIMIT()
{
}

void P_IDENTIFY(const char *PATH, P_FILE_ID *ID)
{
    ID->DEVICE = ID->PLACED = false;
    ID->VOLUME = ID->INDEX = 0;
    // Opening for no access at all tells what is there without disturbing it;
    // the flag lets folders open too.
    HANDLE H = CreateFileA(PATH, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (H != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION INFO;
        if (GetFileType(H) == FILE_TYPE_CHAR) { // NUL, CON and the other reserved names
            ID->STATE = P_FILE_ID::EXISTS;
            ID->DEVICE = true;
        } else if (GetFileInformationByHandle(H, &INFO)) {
            ID->STATE = P_FILE_ID::EXISTS;
            ID->VOLUME = INFO.dwVolumeSerialNumber;
            ID->INDEX = ((uint64_t)INFO.nFileIndexHigh << 32) | INFO.nFileIndexLow;
        } else {
            ID->STATE = P_FILE_ID::UNKNOWN;
        }
        CloseHandle(H);
        if (ID->STATE != P_FILE_ID::UNKNOWN)
            return;
    } else {
        DWORD E = GetLastError();
        ID->STATE = E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND ? P_FILE_ID::ABSENT : P_FILE_ID::UNKNOWN;
    }
    // Not there yet: its full path.
    DWORD N = GetFullPathNameA(PATH, sizeof ID->WHERE, ID->WHERE, NULL);
    ID->PLACED = N > 0 && N < sizeof ID->WHERE;
}

bool P_SAME_PATH(const char *A, const char *B)
{
    return _stricmp(A, B) == 0;
}
