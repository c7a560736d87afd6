#include "file_access.h"

#include "folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

static bool UTF8_PATHS = false;

void OS_WRITES_NEVER_FOLLOW_LINKS(bool ON)
{
    (void)ON; // see file_access.h
}

void OS_PATHS_IN_UTF8(bool ON)
{
    UTF8_PATHS = ON;
}

// The job file's items hold at most 255 bytes, and no byte becomes more than
// one UTF-16 unit; the job file's own path, from the command line, may be
// longer.
enum { WIDE_MAX = OS_PATH_MAX };

bool OS_WIDE_PATH(const char *PATH, wchar_t *TO, int CAP)
{
    UINT CP = UTF8_PATHS ? CP_UTF8 : CP_ACP;
    return MultiByteToWideChar(CP, UTF8_PATHS ? MB_ERR_INVALID_CHARS : 0, PATH, -1, TO, CAP) > 0;
}

bool OS_NARROW_PATH(const wchar_t *PATH, char *TO, int CAP)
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
static bool UTF16(const char *PATH, wchar_t TO[WIDE_MAX])
{
    return OS_WIDE_PATH(PATH, TO, WIDE_MAX);
}

bool OS_HANDLE_IDENTITY(void *H, OS_IDENTITY *ID, void *INFO)
{
    *ID = {};
    if (GetFileType(H) == FILE_TYPE_CHAR) { // NUL, CON and the other reserved names
        ID->DEVICE = true;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION OWN, *TOLD = INFO ? (BY_HANDLE_FILE_INFORMATION *)INFO : &OWN;
    if (!GetFileInformationByHandle(H, TOLD))
        return false;
    ID->VOLUME = TOLD->dwVolumeSerialNumber;
    ID->INDEX = ((uint64_t)TOLD->nFileIndexHigh << 32) | TOLD->nFileIndexLow;
    return true;
}

// A file held open by another program, a folder or no permission all give
// EACCES; only ENOENT means that nothing is there.
FILE *OS_OPEN_READ(const char *PATH, OS_OPEN_RESULT *HOW, OS_IDENTITY *ID)
{
    wchar_t W[WIDE_MAX];
    *HOW = OS_MISSING;
    if (!*PATH) // an empty path names no file
        return NULL;
    const bool SPELT = UTF16(PATH, W); // a path that is no UTF-8 names no file, yet none is missing
    FILE *F = SPELT ? _wfopen(W, L"rb") : NULL;
    if (!F) {
        *HOW = SPELT && errno == ENOENT ? OS_MISSING : OS_FAILED;
        return NULL;
    }
    *HOW = OS_OPENED;
    if (!ID)
        return F;
    HANDLE H = (HANDLE)_get_osfhandle(_fileno(F));
    if (H != INVALID_HANDLE_VALUE && OS_HANDLE_IDENTITY(H, ID))
        return F;
    *HOW = OS_FAILED;
    (void)OS_CLOSE_IN(F); // only read, and the run ends
    return NULL;
}

FILE *OS_OPEN_PLAIN(const char *PATH, OS_OPEN_RESULT *HOW, bool *PLAIN)
{
    wchar_t W[WIDE_MAX];
    *PLAIN = true;
    *HOW = OS_FAILED;
    if (!*PATH || !UTF16(PATH, W))
        return NULL;
    // The link itself, if it is one, so that it is told and not followed.
    HANDLE H = CreateFileW(W, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (H == INVALID_HANDLE_VALUE) {
        DWORD E = GetLastError();
        *HOW = E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND ? OS_MISSING : OS_FAILED;
        return NULL;
    }
    BY_HANDLE_FILE_INFORMATION INFO;
    if (GetFileType(H) != FILE_TYPE_DISK || !GetFileInformationByHandle(H, &INFO) ||
        (INFO.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        *PLAIN = false;
        CloseHandle(H);
        return NULL;
    }
    int FD = _open_osfhandle((intptr_t)H, _O_RDONLY | _O_BINARY);
    FILE *F = FD >= 0 ? _fdopen(FD, "rb") : NULL;
    if (!F) {
        if (FD >= 0)
            _close(FD);
        else
            CloseHandle(H);
        return NULL;
    }
    *HOW = OS_OPENED;
    return F;
}

bool OS_READ_PLAIN(const char *PATH, char *BUF, size_t CAP, size_t *N, OS_OPEN_RESULT *HOW, bool *PLAIN)
{
    *N = 0;
    FILE *F = OS_OPEN_PLAIN(PATH, HOW, PLAIN);
    if (!F)
        return false;
    *N = fread(BUF, 1, CAP, F);
    bool OK = !ferror(F) && *N < CAP;
    if (!OS_CLOSE_IN(F))
        OK = false;
    return OK;
}

bool OS_CLOSE_IN(FILE *F)
{
    return fclose(F) == 0;
}

FILE *OS_CREATE(const char *PATH, OS_IDENTITY *ID, bool *MADE, bool LIKELY_THERE)
{
    (void)LIKELY_THERE; // one call either way
    *MADE = false;
    wchar_t W[WIDE_MAX];
    if (!*PATH || !UTF16(PATH, W))
        return NULL;
    // Not emptied: a file that turns out to be one the run has open already
    // must be left as it was.
    HANDLE H = CreateFileW(W, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return NULL;
    // OPEN_ALWAYS tells a file that was there by ERROR_ALREADY_EXISTS.
    const bool MADE_NOW = GetLastError() != ERROR_ALREADY_EXISTS && GetFileType(H) == FILE_TYPE_DISK;
    int FD = OS_HANDLE_IDENTITY(H, ID) ? _open_osfhandle((intptr_t)H, _O_WRONLY | _O_BINARY) : -1;
    FILE *F = FD >= 0 ? _fdopen(FD, "wb") : NULL;
    if (F) {
        *MADE = MADE_NOW;
        return F;
    }
    if (FD >= 0)
        _close(FD); // closes the handle too; nothing was written through it
    else
        CloseHandle(H);
    if (MADE_NOW)
        (void)OS_REMOVE(PATH); // the run goes no further, and says so as it can
    return NULL;
}

bool OS_EMPTY(FILE *F)
{
    HANDLE H = (HANDLE)_get_osfhandle(_fileno(F));
    if (H == INVALID_HANDLE_VALUE)
        return false;
    if (GetFileType(H) != FILE_TYPE_DISK)
        return true;
    // An empty file is left alone: wine's cut fails on a full disk even then.
    // The handle stands at the start: the end of the file goes there.
    LARGE_INTEGER SIZE;
    return GetFileSizeEx(H, &SIZE) && (SIZE.QuadPart == 0 || SetEndOfFile(H));
}

bool OS_MAKE(const char *PATH, OS_IDENTITY *ID)
{
    wchar_t W[WIDE_MAX];
    if (!*PATH || !UTF16(PATH, W))
        return false;
    // Read-only: nothing is written through it; the store alone opens the
    // rollover file for writing.
    HANDLE H = CreateFileW(W, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    bool OK = OS_HANDLE_IDENTITY(H, ID);
    if (!CloseHandle(H))
        OK = false;
    if (!OK)
        (void)OS_REMOVE(PATH); // not made, as far as the run can tell
    return OK;
}

bool OS_SEEK(FILE *F, int64_t OFFSET)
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

OS_STORE_RESULT OS_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N)
{
    wchar_t W[WIDE_MAX];
    if (!*PATH || !UTF16(PATH, W))
        return OS_STORE_OPEN_FAILED;
    HANDLE H = CreateFileW(W, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return OS_STORE_OPEN_FAILED;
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
        LARGE_INTEGER END;
        END.QuadPart = (LONGLONG)N;
        OK = SetFilePointerEx(H, END, NULL, FILE_BEGIN) && SetEndOfFile(H);
    }
    if (!CloseHandle(H))
        OK = false;
    return OK ? OS_STORED : OS_STORE_WRITE_FAILED;
}

bool OS_PUT_BACK(const char *PATH, const OS_EARLIER *WAS)
{
    if (!WAS->THERE)
        return OS_REMOVE(PATH);
    wchar_t W[WIDE_MAX];
    if (!UTF16(PATH, W))
        return false;
    HANDLE H = CreateFileW(W, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    bool OK = true;
    if (GetFileType(H) == FILE_TYPE_DISK) {
        OK = WRITE_ALL(H, WAS->BYTES, WAS->N);
        if (OK && WAS->N < OS_EARLIER_SIZE)
            OK = SetEndOfFile(H) != 0; // the file pointer stands just after them
        if (OK)
            OK = FlushFileBuffers(H) != 0;
    }
    if (!CloseHandle(H))
        OK = false;
    return OK;
}

bool OS_SYNC(FILE *F)
{
    if (fflush(F) != 0)
        return false;
    HANDLE H = (HANDLE)_get_osfhandle(_fileno(F));
    if (H == INVALID_HANDLE_VALUE)
        return false;
    return GetFileType(H) != FILE_TYPE_DISK || FlushFileBuffers(H) != 0;
}

// Windows starts writing a file's cached bytes by itself; FlushFileBuffers at
// the end is the one flush.
bool OS_START_WRITEBACK(FILE *)
{
    return true;
}

// Windows has no call that flushes a folder: NTFS records a file's creation
// in its journal of metadata changes, which it replays after a crash.
bool OS_LOOK_AFRESH(const char *FOLDER)
{
    // SMB's client asks the server for a name at each open.
    (void)FOLDER;
    return true;
}

bool OS_FLUSH_FOLDER(const char *FOLDER)
{
    // Windows has no call that flushes a folder. NTFS keeps every change of
    // a name in its log, in the order the calls were made, and writes the
    // log to the disk up to a change when a rename is written through
    // (MOVEFILE_WRITE_THROUGH) or a file is flushed (FlushFileBuffers): a
    // name made or removed before either lasts once it does, which is the
    // order the recorder needs. FAT keeps no log; nothing here can make its
    // names last sooner.
    (void)FOLDER;
    return true;
}

bool OS_SYNC_FOLDER(const char *)
{
    return true;
}

void OS_KEEP_RUNNING_PAST_FILE_LIMIT() {}

void OS_IDENTIFY(const char *PATH, OS_FILE_ID *ID, char *ROOM)
{
    ID->OPEN = {};
    ID->PLACED = false;
    ID->WHERE = ROOM;
    wchar_t W[WIDE_MAX];
    if (!UTF16(PATH, W)) {
        ID->STATE = OS_FILE_ID::UNKNOWN;
        return;
    }
    // Opening for no access at all tells what is there without disturbing it;
    // the flag lets folders open too.
    HANDLE H =
        CreateFileW(W, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (H != INVALID_HANDLE_VALUE) {
        ID->STATE = OS_HANDLE_IDENTITY(H, &ID->OPEN) ? OS_FILE_ID::EXISTS : OS_FILE_ID::UNKNOWN;
        CloseHandle(H);
        if (ID->STATE != OS_FILE_ID::UNKNOWN)
            return;
    } else {
        DWORD E = GetLastError();
        ID->STATE = E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND ? OS_FILE_ID::ABSENT : OS_FILE_ID::UNKNOWN;
    }
    // Not there yet: its full path, kept in UTF-8 whatever the job's spelling.
    wchar_t FULL[OS_PATH_MAX];
    DWORD N = GetFullPathNameW(W, OS_PATH_MAX, FULL, NULL);
    ID->PLACED = N > 0 && N < OS_PATH_MAX && WideCharToMultiByte(CP_UTF8, 0, FULL, -1, ROOM, OS_PATH_MAX, NULL, NULL) > 0;
}

bool OS_SAME_PATH(const char *A, const char *B)
{
    // Names match as the file system matches them: in any case, of any letter
    // (Ä is ä), which a byte comparison in the C library's locale does not do.
    wchar_t WA[OS_PATH_MAX], WB[OS_PATH_MAX];
    return MultiByteToWideChar(CP_UTF8, 0, A, -1, WA, OS_PATH_MAX) > 0 && MultiByteToWideChar(CP_UTF8, 0, B, -1, WB, OS_PATH_MAX) > 0 &&
           CompareStringOrdinal(WA, -1, WB, -1, TRUE) == CSTR_EQUAL;
}

// A NAME or TEXT of the command line, in UTF-16 units: the line holds no more.
enum { ENTRY_UNITS_MAX = 32768 };

bool OS_ENTRY_TO_JOB_ENCODING(char *BUF, size_t CAP, bool UTF8, char *WHY, size_t WHY_CAP)
{
    // UTF-8 already, which a job file with the mark uses, and so does an
    // ANSI code page that is UTF-8 (the system's "Beta: Use Unicode UTF-8").
    if (UTF8 || GetACP() == CP_UTF8)
        return true;
    static wchar_t W[ENTRY_UNITS_MAX];
    int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, BUF, -1, W, ENTRY_UNITS_MAX);
    if (N <= 0) {
        snprintf(WHY, WHY_CAP, "is not valid UTF-8");
        return false;
    }
    // The first character the code page lacks is named: without
    // WC_NO_BEST_FIT_CHARS it would be written as a look-alike ('a' for
    // 'ā') or as '?', and the list would hold another text than was given.
    for (int I = 0; I < N - 1; I++) {
        int UNITS = IS_HIGH_SURROGATE(W[I]) && IS_LOW_SURROGATE(W[I + 1]) ? 2 : 1;
        char ONE[8];
        BOOL LOST = FALSE;
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W + I, UNITS, ONE, sizeof ONE, NULL, &LOST) <= 0 || LOST) {
            unsigned long C = UNITS == 2 ? 0x10000UL + (((unsigned long)W[I] - 0xD800) << 10) + ((unsigned long)W[I + 1] - 0xDC00) : W[I];
            snprintf(WHY, WHY_CAP,
                     "holds the character U+%04lX, which the job file's code page (%u) can't hold: save the job file as UTF-8 with its "
                     "byte-order mark to record any text",
                     C, GetACP());
            return false;
        }
        I += UNITS - 1;
    }
    // No longer than the UTF-8: every character takes as many bytes or fewer.
    BOOL LOST = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W, -1, BUF, (int)CAP, NULL, &LOST) <= 0 || LOST) {
        snprintf(WHY, WHY_CAP, "can't be written in the job file's code page (%u)", GetACP());
        return false;
    }
    return true;
}

bool OS_JOB_ENCODING_CLEAR(const char *const *LINES, int COUNT, bool UTF8, char *WHY, size_t WHY_CAP)
{
    // After the mark, or in a UTF-8 ANSI code page, the lines are UTF-8.
    if (UTF8 || GetACP() == CP_UTF8)
        return true;
    for (int I = 0; I < COUNT; I++) {
        bool ASCII = true;
        for (const char *P = LINES[I]; *P && ASCII; P++)
            ASCII = (unsigned char)*P < 0x80;
        // ANSI text is hardly ever valid UTF-8 beyond ASCII: each of its
        // letters there would have to be a letter such as Ã followed by a
        // sign such as œ. Read in the code page, UTF-8 names another file
        // (LISTÃœ.TXT for LISTÜ.TXT).
        if (!ASCII && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, LINES[I], -1, NULL, 0) > 0) {
            snprintf(WHY, WHY_CAP,
                     "line %d is UTF-8, but the file lacks the UTF-8 byte-order mark and would be read in the ANSI code page (%u) as other "
                     "letters: save it as \"UTF-8 with BOM\", or in ANSI",
                     I + 1, GetACP());
            return false;
        }
    }
    return true;
}
