#include "platform-internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

static bool UTF8_PATHS = false;

void P_PATHS_IN_UTF8(bool ON)
{
    UTF8_PATHS = ON;
}

// The job file's items hold at most 255 bytes, and no byte becomes more than
// one UTF-16 unit; the recorder's paths are made absolute, and longer.
enum { WIDE_MAX = P_PATH_MAX };

bool P_WIDE_PATH(const char *PATH, wchar_t *TO, int CAP)
{
    UINT CP = UTF8_PATHS ? CP_UTF8 : CP_ACP;
    return MultiByteToWideChar(CP, UTF8_PATHS ? MB_ERR_INVALID_CHARS : 0, PATH, -1, TO, CAP) > 0;
}

bool P_NARROW_PATH(const wchar_t *PATH, char *TO, int CAP)
{
    // A character the code page lacks would become another's name ('?', or
    // a look-alike): refused. A UTF-8 code page takes no such flags.
    if (UTF8_PATHS || GetACP() == CP_UTF8)
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, PATH, -1, TO, CAP, NULL, NULL) > 0;
    BOOL LOST = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, PATH, -1, TO, CAP, NULL, &LOST) <= 0)
        return false;
    if (LOST)
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return !LOST;
}

// PATH in UTF-16 for the wide-character calls, from UTF-8 or the ANSI code
// page. False when it is not valid UTF-8, so that it names no file.
static bool WIDE(const char *PATH, wchar_t TO[WIDE_MAX])
{
    return P_WIDE_PATH(PATH, TO, WIDE_MAX);
}

FILE *P_FOPEN_READ(const char *PATH)
{
    wchar_t W[WIDE_MAX];
    if (!WIDE(PATH, W)) {
        errno = EINVAL;
        return NULL;
    }
    return _wfopen(W, L"rb");
}

static bool ID_OF(HANDLE H, bool WRITTEN, P_OPEN_ID *ID)
{
    *ID = {};
    ID->WRITTEN = WRITTEN;
    if (GetFileType(H) == FILE_TYPE_CHAR) { // NUL, CON and the other reserved names
        ID->DEVICE = true;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION INFO;
    if (!GetFileInformationByHandle(H, &INFO))
        return false;
    ID->VOLUME = INFO.dwVolumeSerialNumber;
    ID->INDEX = ((uint64_t)INFO.nFileIndexHigh << 32) | INFO.nFileIndexLow;
    return true;
}

bool P_STREAM_ID(FILE *F, P_OPEN_ID *ID)
{
    HANDLE H = (HANDLE)_get_osfhandle(_fileno(F));
    return H != INVALID_HANDLE_VALUE && ID_OF(H, false, ID);
}

// Opens PATH for writing, creating it when missing but emptying nothing, and
// checks it against SEEN, to which it is added. NULL unless *HOW is P_OPENED;
// *DISK, when asked for, tells a file on a disk from a device.
static HANDLE CLAIM(const char *PATH, P_SEEN *SEEN, P_OPEN_RESULT *HOW, bool *DISK)
{
    *HOW = P_FAILED;
    wchar_t W[WIDE_MAX];
    if (!*PATH || !WIDE(PATH, W))
        return NULL;
    HANDLE H = CreateFileW(W, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return NULL;
    P_OPEN_ID ID;
    if (ID_OF(H, true, &ID))
        *HOW = P_SEEN_ADD(SEEN, &ID) ? P_OPENED : P_SAME;
    if (*HOW == P_OPENED) {
        if (DISK)
            *DISK = !ID.DEVICE;
        return H;
    }
    CloseHandle(H); // nothing was written through it
    return NULL;
}

FILE *P_CREATE(const char *PATH, P_OPEN_RESULT *HOW, P_SEEN *SEEN)
{
    bool DISK = false;
    HANDLE H = CLAIM(PATH, SEEN, HOW, &DISK);
    if (!H)
        return NULL;
    // The handle stands at the start: the end of the file goes there.
    int FD = !DISK || SetEndOfFile(H) ? _open_osfhandle((intptr_t)H, _O_WRONLY | _O_BINARY) : -1;
    if (FD < 0) {
        CloseHandle(H);
        *HOW = P_FAILED;
        return NULL;
    }
    FILE *F = _fdopen(FD, "wb");
    if (!F) {
        _close(FD); // closes the handle too
        *HOW = P_FAILED;
    }
    return F;
}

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

P_STORE_RESULT P_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N, P_SEEN *SEEN)
{
    P_OPEN_RESULT HOW;
    HANDLE H = CLAIM(PATH, SEEN, &HOW, NULL);
    if (!H)
        return HOW == P_SAME ? P_STORE_SAME_FILE : P_STORE_OPEN_FAILED;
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
    if (!*PATH && !WAS->THERE)
        return true; // an empty path names no file, so none was made
    wchar_t W[WIDE_MAX];
    if (!WIDE(PATH, W))
        return false;
    if (!WAS->THERE) {
        if (DeleteFileW(W))
            return true;
        DWORD E = GetLastError();
        return E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND;
    }
    HANDLE H = CreateFileW(W, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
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

void P_KEEP_RUNNING_PAST_FILE_LIMIT() {}

void P_IDENTIFY(const char *PATH, P_FILE_ID *ID)
{
    ID->OPEN = {};
    ID->PLACED = false;
    wchar_t W[WIDE_MAX];
    if (!WIDE(PATH, W)) {
        ID->STATE = P_FILE_ID::UNKNOWN;
        return;
    }
    // Opening for no access at all tells what is there without disturbing it;
    // the flag lets folders open too.
    HANDLE H =
        CreateFileW(W, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (H != INVALID_HANDLE_VALUE) {
        ID->STATE = ID_OF(H, false, &ID->OPEN) ? P_FILE_ID::EXISTS : P_FILE_ID::UNKNOWN;
        CloseHandle(H);
        if (ID->STATE != P_FILE_ID::UNKNOWN)
            return;
    } else {
        DWORD E = GetLastError();
        ID->STATE = E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND ? P_FILE_ID::ABSENT : P_FILE_ID::UNKNOWN;
    }
    // Not there yet: its full path, kept in UTF-8 whatever the job's spelling.
    wchar_t FULL[P_PATH_MAX];
    DWORD N = GetFullPathNameW(W, P_PATH_MAX, FULL, NULL);
    ID->PLACED = N > 0 && N < P_PATH_MAX && WideCharToMultiByte(CP_UTF8, 0, FULL, -1, ID->WHERE, sizeof ID->WHERE, NULL, NULL) > 0;
}

bool P_SAME_PATH(const char *A, const char *B)
{
    // Names match as the file system matches them: in any case, of any letter
    // (Ä is ä), which a byte comparison in the C library's locale does not do.
    wchar_t WA[P_PATH_MAX], WB[P_PATH_MAX];
    return MultiByteToWideChar(CP_UTF8, 0, A, -1, WA, P_PATH_MAX) > 0 && MultiByteToWideChar(CP_UTF8, 0, B, -1, WB, P_PATH_MAX) > 0 &&
           CompareStringOrdinal(WA, -1, WB, -1, TRUE) == CSTR_EQUAL;
}
