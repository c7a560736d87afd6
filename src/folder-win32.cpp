// Names in folders on Windows, through the wide-character calls: every path
// is turned into UTF-16 from the job file's spelling (OS_WIDE_PATH) and every
// name that comes back is turned back into it (OS_NARROW_PATH).
#include "folder.h"

#include "file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

static bool UTF16(const char *PATH, wchar_t W[OS_PATH_MAX])
{
    return OS_WIDE_PATH(PATH, W, OS_PATH_MAX);
}

// A failed call's error, kept across the clean-up after it.
static void CLOSE_KEEPING_ERROR(HANDLE H)
{
    DWORD E = GetLastError();
    CloseHandle(H);
    SetLastError(E);
}

static bool NOT_THERE(DWORD E)
{
    return E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND;
}

// Opens what is at W to read its attributes alone, folders too, sharing it
// every way: with THE_LINK a link itself rather than what it leads to.
static HANDLE OPEN_NODE(const wchar_t *W, bool THE_LINK)
{
    DWORD FLAGS = FILE_FLAG_BACKUP_SEMANTICS | (THE_LINK ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return CreateFileW(W, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, FLAGS, NULL);
}

// A reparse point that stands for another name: a symbolic link or a
// junction. Others (a cloud file's placeholder, a deduplicated file) are the
// file itself.
static bool IS_LINK(HANDLE H, DWORD ATTRIBUTES)
{
    if (!(ATTRIBUTES & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    FILE_ATTRIBUTE_TAG_INFO TAG;
    if (!GetFileInformationByHandleEx(H, FileAttributeTagInfo, &TAG, sizeof TAG))
        return true; // followed, as a link is
    return IsReparseTagNameSurrogate(TAG.ReparseTag);
}

static bool DESCRIBE(HANDLE H, OS_NODE *NODE, DWORD *ATTRIBUTES)
{
    if (GetFileType(H) != FILE_TYPE_DISK) { // NUL, CON, a pipe
        NODE->KIND = OS_OTHER;
        *ATTRIBUTES = 0;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION INFO;
    if (!OS_HANDLE_IDENTITY(H, &NODE->ID, &INFO))
        return false;
    *ATTRIBUTES = INFO.dwFileAttributes;
    NODE->KIND = INFO.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? OS_FOLDER : OS_REGULAR;
    NODE->LINKS = INFO.nNumberOfLinks;
    NODE->SIZE = ((uint64_t)INFO.nFileSizeHigh << 32) | INFO.nFileSizeLow;
    return true;
}

bool OS_LOOK(const char *PATH, OS_NODE *NODE)
{
    *NODE = {};
    wchar_t W[OS_PATH_MAX];
    if (!UTF16(PATH, W))
        return false;
    HANDLE H = OPEN_NODE(W, true);
    if (H == INVALID_HANDLE_VALUE)
        return NOT_THERE(GetLastError());
    DWORD ATTRIBUTES = 0;
    bool OK = DESCRIBE(H, NODE, &ATTRIBUTES);
    if (OK)
        NODE->LINK = IS_LINK(H, ATTRIBUTES);
    CLOSE_KEEPING_ERROR(H);
    if (!OK || !NODE->LINK)
        return OK;
    // What the link leads to, which may be nothing.
    *NODE = {};
    NODE->LINK = true;
    H = OPEN_NODE(W, false);
    if (H == INVALID_HANDLE_VALUE) {
        DWORD E = GetLastError();
        return NOT_THERE(E) || E == ERROR_CANT_RESOLVE_FILENAME; // a loop of links
    }
    OK = DESCRIBE(H, NODE, &ATTRIBUTES);
    CLOSE_KEEPING_ERROR(H);
    return OK;
}


static bool SEPARATOR(char C)
{
    return C == '\\' || C == '/';
}

static bool DRIVE(const char *P)
{
    return ((P[0] | 0x20) >= 'a' && (P[0] | 0x20) <= 'z') && P[1] == ':';
}

// The length of PATH's root, which a folder part keeps whole: C:\ (or C:,
// the drive's working folder), \, \\server\share\, and the same behind
// \\?\ or \\.\.
static size_t ROOT_LENGTH(const char *PATH)
{
    size_t AT = 0;
    if (SEPARATOR(PATH[0]) && SEPARATOR(PATH[1]) && (PATH[2] == '?' || PATH[2] == '.') && SEPARATOR(PATH[3])) {
        AT = 4;
        if (strncmp(PATH + AT, "UNC", 3) != 0 || !SEPARATOR(PATH[AT + 3])) {
            if (DRIVE(PATH + AT))
                AT += 2;
            return AT + (SEPARATOR(PATH[AT]) ? 1 : 0);
        }
        AT += 4;
    } else if (SEPARATOR(PATH[0]) && SEPARATOR(PATH[1])) {
        AT = 2;
    } else if (DRIVE(PATH)) {
        return SEPARATOR(PATH[2]) ? 3 : 2;
    } else {
        return SEPARATOR(PATH[0]) ? 1 : 0;
    }
    // The server's name and the share's.
    for (int PART = 0; PART < 2; PART++) {
        while (PATH[AT] && !SEPARATOR(PATH[AT]))
            AT++;
        if (PATH[AT])
            AT++;
    }
    return AT;
}

void OS_SPLIT(const char *PATH, char FOLDER[OS_PATH_MAX], const char **BASE)
{
    size_t ROOT = ROOT_LENGTH(PATH);
    const char *LAST = NULL;
    // In a double-byte code page (Shift JIS, say) the second byte of a
    // character may be a backslash: the characters are stepped over whole.
    for (const char *P = PATH + ROOT; *P; P++)
        if (SEPARATOR(*P))
            LAST = P;
        else if (IsDBCSLeadByte((BYTE)*P) && P[1])
            P++;
    size_t N = LAST ? (size_t)(LAST - PATH) : ROOT;
    *BASE = LAST ? LAST + 1 : PATH + ROOT;
    if (N == 0) {
        strcpy(FOLDER, ".");
        return;
    }
    if (N >= OS_PATH_MAX)
        N = OS_PATH_MAX - 1;
    memcpy(FOLDER, PATH, N);
    FOLDER[N] = '\0';
}

// A file not there yet is placed by its full path, which only OS_IDENTIFY
// spells as it does.
void OS_IDENTIFY_LOOKED(const char *PATH, const OS_NODE *NODE, const char *RESOLVED, OS_FILE_ID *ID, char *ROOM)
{
    (void)NODE;
    (void)RESOLVED;
    OS_IDENTIFY(PATH, ID, ROOM);
}

bool OS_IS_ABSOLUTE(const char *PATH)
{
    // C:\x, or \\server\share and \\?\ forms; not C:x, nor \x, which hang on
    // the drive or the folder of the moment.
    bool DRIVE = ((PATH[0] | 0x20) >= 'a' && (PATH[0] | 0x20) <= 'z') && PATH[1] == ':';
    return (DRIVE && SEPARATOR(PATH[2])) || (SEPARATOR(PATH[0]) && SEPARATOR(PATH[1]));
}

bool OS_ABSOLUTE(const char *PATH, char TO[OS_PATH_MAX])
{
    wchar_t W[OS_PATH_MAX], FULL[OS_PATH_MAX];
    if (!UTF16(PATH, W))
        return false;
    DWORD N = GetFullPathNameW(W, OS_PATH_MAX, FULL, NULL);
    return N > 0 && N < OS_PATH_MAX && OS_NARROW_PATH(FULL, TO, OS_PATH_MAX);
}

bool OS_HERE(char HERE[OS_PATH_MAX])
{
    HERE[0] = '\0'; // each path is made whole by the system, its drive's folder included
    return true;
}

bool OS_ABSOLUTE_ALL(const char *const *PATHS, int COUNT, char *const *TO, const char *HERE)
{
    (void)HERE;
    for (int I = 0; I < COUNT; I++)
        if (!OS_ABSOLUTE(PATHS[I], TO[I]))
            return false;
    return true;
}

bool OS_REAL_PATH(const char *PATH, char TO[OS_PATH_MAX])
{
    wchar_t W[OS_PATH_MAX], FINAL[OS_PATH_MAX];
    if (!UTF16(PATH, W))
        return false;
    HANDLE H = OPEN_NODE(W, false);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    DWORD N = GetFinalPathNameByHandleW(H, FINAL, OS_PATH_MAX, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CLOSE_KEEPING_ERROR(H);
    if (N == 0 || N >= OS_PATH_MAX)
        return false;
    // The answer is \\?\C:\... or \\?\UNC\server\share\...: the ordinary
    // spellings of the two are what the job's other paths look like.
    const wchar_t *P = FINAL;
    if (wcsncmp(P, L"\\\\?\\UNC\\", 8) == 0) {
        P += 6;
        FINAL[6] = L'\\';
    } else if (wcsncmp(P, L"\\\\?\\", 4) == 0 && P[4] && P[5] == L':') {
        P += 4;
    }
    return OS_NARROW_PATH(P, TO, OS_PATH_MAX);
}

bool OS_REAL_PATH_LOOKED(const char *PATH, const OS_NODE *NODE, const char *HERE, char TO[OS_PATH_MAX])
{
    (void)NODE;
    (void)HERE;
    return OS_REAL_PATH(PATH, TO);
}

bool OS_RESOLVED(const char *PATH, char TO[OS_PATH_MAX], const char *HERE)
{
    (void)HERE;
    char FOLDER[OS_PATH_MAX], REAL[OS_PATH_MAX];
    const char *BASE;
    OS_SPLIT(PATH, FOLDER, &BASE);
    if (!*BASE || strcmp(BASE, ".") == 0 || strcmp(BASE, "..") == 0 || !OS_REAL_PATH(FOLDER, REAL))
        return false;
    size_t N = strlen(REAL);
    return snprintf(TO, OS_PATH_MAX, "%s%s%s", REAL, N > 0 && SEPARATOR(REAL[N - 1]) ? "" : "\\", BASE) < OS_PATH_MAX;
}

bool OS_ENTER_FOLDER(const char *FOLDER)
{
    wchar_t W[OS_PATH_MAX];
    return UTF16(FOLDER, W) && SetCurrentDirectoryW(W);
}

FILE *OS_CREATE_NEW(const char *PATH)
{
    wchar_t W[OS_PATH_MAX];
    if (!UTF16(PATH, W))
        return NULL;
    HANDLE H = CreateFileW(W, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (H == INVALID_HANDLE_VALUE)
        return NULL;
    int FD = _open_osfhandle((intptr_t)H, _O_WRONLY | _O_BINARY);
    if (FD < 0) {
        CLOSE_KEEPING_ERROR(H);
        (void)DeleteFileW(W);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return NULL;
    }
    FILE *F = _fdopen(FD, "wb");
    if (!F) {
        _close(FD); // closes the handle too
        (void)DeleteFileW(W);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return F;
}

// Windows refuses to rename over, link or remove a file that another
// program has open at that moment: a virus scanner or an indexer that
// opened the new list, or another event that looks at the list before it
// waits for the lock. Such a refusal is tried again for about two seconds
// before it counts; a file that stays read-only or open fails after that.
static bool AGAIN(int *TRY)
{
    DWORD E = GetLastError();
    if ((E != ERROR_ACCESS_DENIED && E != ERROR_SHARING_VIOLATION && E != ERROR_LOCK_VIOLATION) || *TRY == 20)
        return false;
    Sleep((DWORD)(10 * ++*TRY));
    SetLastError(E);
    return true;
}

bool OS_RENAME_OVER(const char *FROM, const char *TO)
{
    wchar_t WF[OS_PATH_MAX], WT[OS_PATH_MAX];
    if (!UTF16(FROM, WF) || !UTF16(TO, WT))
        return false;
    // Written through: the call returns once the rename is on the disk.
    int TRY = 0;
    while (!MoveFileExW(WF, WT, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        if (!AGAIN(&TRY))
            return false;
    return true;
}

// Whether another program has the file at W open to read, write or remove
// it: a handle that shares nothing is refused then, whatever that program
// shares. A move over a file open elsewhere fails as "access denied", as it
// does over one that can't be replaced (its permissions, an immutable file
// under wine): only the first is worth waiting for.
static bool HELD_OPEN(const wchar_t *W)
{
    HANDLE H = CreateFileW(W, DELETE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (H != INVALID_HANDLE_VALUE) {
        CloseHandle(H); // only opened
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool OS_MOVE_OVER_WAITING(const char *FROM, const char *TO, long WAIT_SECONDS)
{
    wchar_t WF[OS_PATH_MAX], WT[OS_PATH_MAX];
    if (!UTF16(FROM, WF) || !UTF16(TO, WT))
        return false;
    // At least the two seconds that every rename is given (AGAIN).
    const unsigned long long LIMIT = (unsigned long long)(WAIT_SECONDS > 2 ? WAIT_SECONDS : 2) * 1000;
    const unsigned long long START = GetTickCount64();
    DWORD PAUSE = 10;
    bool SAID = false;
    while (!MoveFileExW(WF, WT, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD E = GetLastError();
        bool HELD =
            E == ERROR_SHARING_VIOLATION || E == ERROR_LOCK_VIOLATION || (E == ERROR_ACCESS_DENIED && (HELD_OPEN(WT) || HELD_OPEN(WF)));
        // Denied with neither file open now: a handle closed since (another
        // event's look at the list before it waits for the lock), or a file
        // that can't be replaced. It has the two seconds of every rename.
        unsigned long long WAITED = GetTickCount64() - START;
        SetLastError(E);
        if (!(HELD && WAITED < LIMIT) && !(E == ERROR_ACCESS_DENIED && WAITED < 2000))
            return false;
        // Said where someone watches; a scheduler keeps only the failure.
        if (WAITED >= 2000 && !SAID && _isatty(_fileno(stderr))) {
            const char *OPEN = HELD_OPEN(WF) && !HELD_OPEN(WT) ? FROM : TO;
            (void)fprintf(stderr, "rollover-record: waiting for another program to close %s, for %ld seconds at most\n", OPEN,
                          WAIT_SECONDS);
            SAID = true;
        }
        Sleep(PAUSE);
        PAUSE = PAUSE < 100 ? PAUSE * 2 : 200;
        SetLastError(E);
    }
    return true;
}

bool OS_LINK(const char *EXISTING, const char *NEW)
{
    wchar_t WE[OS_PATH_MAX], WN[OS_PATH_MAX];
    if (!UTF16(EXISTING, WE) || !UTF16(NEW, WN))
        return false;
    int TRY = 0;
    while (!CreateHardLinkW(WN, WE, NULL))
        if (!AGAIN(&TRY))
            return false;
    return true;
}

bool OS_REMOVE(const char *PATH)
{
    wchar_t W[OS_PATH_MAX];
    if (!*PATH)
        return true; // an empty path names no file
    if (!UTF16(PATH, W))
        return false;
    int TRY = 0;
    while (!DeleteFileW(W) && !NOT_THERE(GetLastError()))
        if (!AGAIN(&TRY))
            return false;
    return true;
}

bool OS_REMOVE_FOLDER(const char *PATH)
{
    wchar_t W[OS_PATH_MAX];
    return UTF16(PATH, W) && RemoveDirectoryW(W);
}

bool OS_COPY_MODE(const OS_NODE *FROM, const char *TO)
{
    // Nothing is copied. Windows keeps permissions in the folder's inherited
    // ACL, which the new list has from its folder as the list had; and the
    // one attribute that would matter, read-only, can't be on the list being
    // replaced: a read-only file can't be renamed over (the move fails
    // instead), and on a new list it would make the next run's fail.
    (void)FROM;
    (void)TO;
    return true;
}

struct OS_FOLDER_LIST {
    HANDLE FIND;
    WIN32_FIND_DATAW FOUND;
    bool AHEAD; // FOUND holds a name not given yet
    char NAME[OS_PATH_MAX];
};

OS_FOLDER_LIST *OS_FOLDER_OPEN(const char *FOLDER)
{
    static OS_FOLDER_LIST ONE; // one list is open at a time
    wchar_t W[OS_PATH_MAX];
    size_t N = 0;
    if (!UTF16(FOLDER, W) || (N = wcslen(W)) + 3 > OS_PATH_MAX) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return NULL;
    }
    if (N > 0 && W[N - 1] != L'\\' && W[N - 1] != L'/' && W[N - 1] != L':')
        W[N++] = L'\\';
    W[N++] = L'*';
    W[N] = L'\0';
    ONE.FIND = FindFirstFileW(W, &ONE.FOUND);
    ONE.AHEAD = ONE.FIND != INVALID_HANDLE_VALUE;
    // A folder with no name at all in it (a drive's root) gives no handle.
    if (!ONE.AHEAD && GetLastError() != ERROR_FILE_NOT_FOUND)
        return NULL;
    return &ONE;
}

const char *OS_FOLDER_NEXT(OS_FOLDER_LIST *L, bool *FAILED)
{
    *FAILED = false;
    for (;;) {
        if (!L->AHEAD) {
            if (L->FIND == INVALID_HANDLE_VALUE)
                return NULL;
            if (!FindNextFileW(L->FIND, &L->FOUND)) {
                *FAILED = GetLastError() != ERROR_NO_MORE_FILES;
                return NULL;
            }
        }
        L->AHEAD = false;
        // A name the job file's code page can't spell is none of the names
        // the recorder looks for.
        if (OS_NARROW_PATH(L->FOUND.cFileName, L->NAME, sizeof L->NAME))
            return L->NAME;
    }
}

void OS_FOLDER_CLOSE(OS_FOLDER_LIST *L)
{
    if (L->FIND != INVALID_HANDLE_VALUE)
        (void)FindClose(L->FIND); // only read
    L->FIND = INVALID_HANDLE_VALUE;
}

// A name here has more spellings than a listing shows (its short name, any
// case), so that only a look of its own tells it.
bool OS_LIST_NAMES(const char *FOLDER, const char *const *NAMES, int COUNT, OS_LISTED *FOUND)
{
    (void)FOLDER;
    (void)NAMES;
    for (int I = 0; I < COUNT; I++)
        FOUND[I] = OS_LISTED_UNTOLD;
    return false;
}

bool OS_TAKEN()
{
    DWORD E = GetLastError();
    return E == ERROR_FILE_EXISTS || E == ERROR_ALREADY_EXISTS;
}

bool OS_NO_LINKS()
{
    // FAT and exFAT answer that the call is not theirs.
    DWORD E = GetLastError();
    return E == ERROR_INVALID_FUNCTION || E == ERROR_NOT_SUPPORTED || E == ERROR_TOO_MANY_LINKS;
}

const char *OS_WHY()
{
    // The system's words for the last error of a Windows call, or for the C
    // library's errno when that call left none.
    static char WHY[512];
    DWORD E = GetLastError();
    if (E == 0)
        return strerror(errno);
    wchar_t W[256];
    DWORD N = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, E, 0, W, 256, NULL);
    // Without the ". \r\n" it ends with, so that it reads inside a sentence.
    while (N > 0 && (W[N - 1] == L'\r' || W[N - 1] == L'\n' || W[N - 1] == L' ' || W[N - 1] == L'.'))
        N--;
    W[N] = L'\0';
    if (N == 0 || WideCharToMultiByte(CP_UTF8, 0, W, -1, WHY, sizeof WHY, NULL, NULL) <= 0)
        snprintf(WHY, sizeof WHY, "error %lu", (unsigned long)E);
    return WHY;
}

static bool VOLUME_OF(const char *FOLDER, DWORD *SERIAL)
{
    wchar_t W[OS_PATH_MAX];
    if (!UTF16(FOLDER, W))
        return false;
    HANDLE H = OPEN_NODE(W, false);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION INFO = {};
    bool OK = GetFileInformationByHandle(H, &INFO) && (INFO.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CLOSE_KEEPING_ERROR(H);
    *SERIAL = INFO.dwVolumeSerialNumber;
    return OK;
}

bool OS_SAME_VOLUME(const char *FOLDER_A, const char *FOLDER_B, bool *SAME)
{
    DWORD A = 0, B = 0;
    if (!VOLUME_OF(FOLDER_A, &A) || !VOLUME_OF(FOLDER_B, &B))
        return false;
    *SAME = A == B;
    return true;
}

bool OS_IS_ROOT()
{
    return false; // owners are not copied on Windows (OS_COPY_MODE)
}

void OS_LOCKS_STAY_LOCAL(const char *PATH, const OS_IDENTITY *FOLDER, bool *LOCAL, bool *DISK_VIEW, char *OPTION, size_t CAP)
{
    (void)PATH;
    (void)FOLDER;
    *DISK_VIEW = false; // not told here: the fresh look costs nothing (see OS_LOOK_AFRESH)
    (void)OPTION;
    (void)CAP;
    *LOCAL = false; // SMB's byte-range locks are the server's
}
