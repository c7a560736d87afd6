#include "file_access.h"

#include "folder.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static bool NOTHING_THERE(int ERR)
{
    // ENOTDIR: a component of the path is a plain file, so nothing can be there.
    return ERR == ENOENT || ERR == ENOTDIR;
}

bool OS_SEEK(FILE *F, int64_t OFFSET)
{
    return fseeko(F, (off_t)OFFSET, SEEK_SET) == 0;
}

void OS_PATHS_IN_UTF8(bool) {}

// O_NOFOLLOW on the opens that write, once the recorder has asked for it.
static int NO_FOLLOW = 0;

void OS_WRITES_NEVER_FOLLOW_LINKS(bool ON)
{
    NO_FOLLOW = ON ? O_NOFOLLOW : 0;
}

static OS_IDENTITY ID_OF(const struct stat *ST)
{
    return {S_ISCHR(ST->st_mode) || S_ISBLK(ST->st_mode), (uint64_t)ST->st_dev, (uint64_t)ST->st_ino};
}

FILE *OS_OPEN_READ(const char *PATH, OS_OPEN_RESULT *HOW, OS_IDENTITY *ID)
{
    if (!*PATH) { // an empty path names no file
        *HOW = OS_MISSING;
        return NULL;
    }
    FILE *F = fopen(PATH, "rb");
    if (!F) {
        *HOW = NOTHING_THERE(errno) ? OS_MISSING : OS_FAILED;
        return NULL;
    }
    *HOW = OS_OPENED;
    struct stat ST;
    if (!ID)
        return F;
    if (fstat(fileno(F), &ST) == 0) {
        *ID = ID_OF(&ST);
        return F;
    }
    *HOW = OS_FAILED;
    (void)OS_CLOSE_IN(F); // only read, and the run ends
    return NULL;
}

// PATH opened to read when it is a plain file, never through a link nor
// blocking on a FIFO, and looked at (*ST); else -1, *HOW and *PLAIN telling
// why.
static int OPEN_PLAIN_FD(const char *PATH, OS_OPEN_RESULT *HOW, bool *PLAIN, struct stat *ST)
{
    *PLAIN = true;
    *HOW = OS_FAILED;
    int FD = open(PATH, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (FD < 0) {
        *PLAIN = errno != ELOOP; // a link at PATH
        *HOW = *PLAIN && NOTHING_THERE(errno) ? OS_MISSING : OS_FAILED;
        return -1;
    }
    if (fstat(FD, ST) != 0 || !S_ISREG(ST->st_mode)) {
        *PLAIN = false;
        (void)close(FD); // only opened
        return -1;
    }
    return FD;
}

FILE *OS_OPEN_PLAIN(const char *PATH, OS_OPEN_RESULT *HOW, bool *PLAIN)
{
    struct stat ST;
    int FD = OPEN_PLAIN_FD(PATH, HOW, PLAIN, &ST);
    if (FD < 0)
        return NULL;
    FILE *F = fdopen(FD, "rb");
    if (!F) {
        (void)close(FD);
        return NULL;
    }
    *HOW = OS_OPENED;
    return F;
}

bool OS_READ_PLAIN(const char *PATH, char *BUF, size_t CAP, size_t *N, OS_OPEN_RESULT *HOW, bool *PLAIN)
{
    *N = 0;
    struct stat ST;
    int FD = OPEN_PLAIN_FD(PATH, HOW, PLAIN, &ST);
    if (FD < 0)
        return false;
    *HOW = OS_OPENED;
    // Read to its end: a read that brings the file's size, as its fstat
    // told it, needs no further one to find nothing more.
    bool OK = true;
    while (*N < CAP) {
        ssize_t GOT = read(FD, BUF + *N, CAP - *N);
        if (GOT < 0 && errno == EINTR)
            continue;
        if (GOT <= 0) {
            OK = GOT == 0;
            break;
        }
        *N += (size_t)GOT;
        if ((off_t)*N == ST.st_size && *N < CAP)
            break;
    }
    int E = errno;
    if (close(FD) != 0 && OK) {
        OK = false;
        E = errno;
    }
    errno = E;
    return OK && *N < CAP;
}

bool OS_CLOSE_IN(FILE *F)
{
    return fclose(F) == 0;
}

// A file that the run made through a link whose target was not there is
// that target: it goes, and the link stays.
static bool REMOVE_MADE(const char *PATH)
{
    char REAL[PATH_MAX];
    if (!realpath(PATH, REAL))
        return errno == ENOENT;
    return OS_REMOVE(REAL);
}

FILE *OS_CREATE(const char *PATH, OS_IDENTITY *ID, bool *MADE, bool LIKELY_THERE)
{
    // Not O_TRUNC on a file that was there: one that turns out to be a file
    // the run has open already must be left as it was. O_EXCL tells a file
    // made now from one that was there; it is tried first unless the file
    // is likely there, and is the C library's own open (O_CREAT | O_EXCL,
    // which never follows a link, and O_TRUNC, which cuts nothing of a file
    // made now), which needs none of fdopen's look at the descriptor.
    *MADE = false;
    FILE *F = NULL;
    int FD = LIKELY_THERE && *PATH ? open(PATH, O_WRONLY | O_CLOEXEC | NO_FOLLOW) : -1;
    if (FD < 0 && *PATH && (!LIKELY_THERE || errno == ENOENT) && (F = fopen(PATH, "wbxe")) != NULL) {
        FD = fileno(F);
        *MADE = true;
    } else if (FD < 0 && *PATH && errno == EEXIST && (FD = open(PATH, O_WRONLY | O_CLOEXEC | NO_FOLLOW)) < 0 && errno == ENOENT)
        // A link whose target is not there: opening it makes the target.
        *MADE = (FD = open(PATH, O_WRONLY | O_CREAT | O_CLOEXEC | NO_FOLLOW, 0666)) >= 0;
    if (FD < 0)
        return NULL;
    struct stat ST;
    if (fstat(FD, &ST) == 0 && (F || (F = fdopen(FD, "wb")) != NULL)) {
        *ID = ID_OF(&ST);
        return F;
    }
    if (F)
        (void)fclose(F); // nothing was written through it
    else
        close(FD);
    if (*MADE)
        (void)REMOVE_MADE(PATH); // the run goes no further, and says so as it can
    *MADE = false;
    return NULL;
}

bool OS_EMPTY(FILE *F)
{
    // Cut at once: only a file that can't be (a device, a FIFO; one kept
    // from changes) is looked at, to tell one that needs no cut.
    int FD = fileno(F);
    if (ftruncate(FD, 0) == 0)
        return true;
    int E = errno;
    struct stat ST;
    if ((E != EINVAL && E != EPERM) || fstat(FD, &ST) != 0)
        return false;
    errno = E;
    return !S_ISREG(ST.st_mode) || ST.st_size == 0;
}

bool OS_MAKE(const char *PATH, OS_IDENTITY *ID)
{
    // Read-only: nothing is written through it; the store alone opens the
    // rollover file for writing.
    int FD = open(PATH, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | NO_FOLLOW, 0666);
    struct stat ST;
    if (FD < 0 && errno == EEXIST && lstat(PATH, &ST) == 0 && S_ISLNK(ST.st_mode))
        FD = open(PATH, O_RDONLY | O_CREAT | O_CLOEXEC | NO_FOLLOW, 0666); // a link whose target is not there
    if (FD < 0)
        return false;
    bool OK = fstat(FD, &ST) == 0;
    if (OK)
        *ID = ID_OF(&ST);
    if (close(FD) != 0)
        OK = false;
    if (!OK)
        (void)REMOVE_MADE(PATH); // not made, as far as the run can tell
    return OK;
}

static bool WRITE_ALL(int FD, const unsigned char *P, size_t N)
{
    while (N > 0) {
        ssize_t DONE = write(FD, P, N);
        if (DONE < 0 && errno == EINTR)
            continue;
        if (DONE <= 0)
            return false;
        P += DONE;
        N -= (size_t)DONE;
    }
    return true;
}

OS_STORE_RESULT OS_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N)
{
    int FD = *PATH ? open(PATH, O_WRONLY | O_CLOEXEC | NO_FOLLOW) : -1;
    if (FD < 0)
        return OS_STORE_OPEN_FAILED;
    struct stat ST;
    bool OK = fstat(FD, &ST) == 0;
    // Devices take the bytes as they come: nothing to shorten or sync.
    bool REGULAR = OK && S_ISREG(ST.st_mode);
    if (OK)
        OK = WRITE_ALL(FD, BYTES, N);
    if (OK && REGULAR)
        OK = fsync(FD) == 0;
    if (close(FD) != 0)
        OK = false;
    // The bytes after the new ones go last, once nothing else can fail: a
    // put-back writes only the first N bytes again. Their cut need not reach
    // the disk: a reader takes the first N bytes only.
    if (OK && REGULAR && ST.st_size > (off_t)N)
        OK = truncate(PATH, (off_t)N) == 0;
    return OK ? OS_STORED : OS_STORE_WRITE_FAILED;
}

bool OS_PUT_BACK(const char *PATH, const OS_EARLIER *WAS)
{
    if (!WAS->THERE)
        return REMOVE_MADE(PATH);
    int FD = open(PATH, O_WRONLY | O_CLOEXEC | NO_FOLLOW);
    if (FD < 0)
        return false;
    struct stat ST;
    bool OK = fstat(FD, &ST) == 0;
    if (OK && S_ISREG(ST.st_mode)) {
        OK = WRITE_ALL(FD, WAS->BYTES, WAS->N);
        if (OK && WAS->N < OS_EARLIER_SIZE)
            OK = ftruncate(FD, (off_t)WAS->N) == 0;
        if (OK)
            OK = fsync(FD) == 0;
    }
    if (close(FD) != 0)
        OK = false;
    return OK;
}

bool OS_SYNC(FILE *F)
{
    if (fflush(F) != 0)
        return false;
    // Flushed at once: only a file that can't be is looked at, to tell a
    // device, which needs no flush.
    int FD = fileno(F);
    if (fsync(FD) == 0)
        return true;
    int E = errno;
    struct stat ST;
    if (fstat(FD, &ST) != 0)
        return false;
    errno = E;
    return !S_ISREG(ST.st_mode);
}

bool OS_START_WRITEBACK(FILE *F)
{
#if defined(SYNC_FILE_RANGE_WRITE)
    int FD = fileno(F);
    if (FD < 0) // a stream in memory
        return true;
    // The whole file: pages that are on their way already or clean are
    // passed over. The calls that don't apply to this file say so with these.
    return sync_file_range(FD, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 || errno == EINVAL || errno == ENOSYS || errno == ESPIPE;
#else
    (void)F;
    return true;
#endif
}

bool OS_LOOK_AFRESH(const char *FOLDER)
{
    int FD = open(FOLDER, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FD < 0)
        return false;
    return close(FD) == 0;
}

bool OS_FLUSH_FOLDER(const char *FOLDER)
{
    int FD = open(FOLDER, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FD < 0)
        return false;
    bool OK = fsync(FD) == 0;
    int E = errno;
    if (close(FD) != 0 && OK) {
        OK = false;
        E = errno;
    }
    errno = E;
    return OK;
}

bool OS_SYNC_FOLDER(const char *PATH)
{
    char REAL[PATH_MAX];
    struct stat ST;
    // A plain file's name is in the folder its path spells; a link's target
    // may be elsewhere.
    if (lstat(PATH, &ST) != 0)
        return false;
    if (S_ISREG(ST.st_mode)) {
        const char *SLASH = strrchr(PATH, '/');
        if (!SLASH)
            return OS_FLUSH_FOLDER(".");
        if (SLASH - PATH >= (ptrdiff_t)sizeof REAL)
            return false;
        snprintf(REAL, sizeof REAL, "%.*s", SLASH == PATH ? 1 : (int)(SLASH - PATH), PATH);
        return OS_FLUSH_FOLDER(REAL);
    }
    if (!realpath(PATH, REAL) || stat(REAL, &ST) != 0)
        return false;
    if (!S_ISREG(ST.st_mode))
        return true;                  // a device's name is not the run's to keep
    char *SLASH = strrchr(REAL, '/'); // in the absolute path realpath gives
    SLASH[SLASH == REAL] = '\0';
    return OS_FLUSH_FOLDER(REAL);
}

void OS_KEEP_RUNNING_PAST_FILE_LIMIT()
{
    signal(SIGXFSZ, SIG_IGN);
}

// The absolute path of the file that opening PATH for writing would make:
// its folder's real path and its own name. A link whose target does not exist
// yet leads to that target, which opening it would create. False when the
// folder does not exist either, so that nothing can be made there.
static bool PATH_TO_CREATE(const char *PATH, char OUT[OS_PATH_MAX])
{
    char P[OS_PATH_MAX], LINK[OS_PATH_MAX];
    if (strlen(PATH) >= sizeof P)
        return false;
    strcpy(P, PATH);
    struct stat ST;
    for (int HOPS = 0; lstat(P, &ST) == 0 && S_ISLNK(ST.st_mode); HOPS++) {
        ssize_t N = readlink(P, LINK, sizeof LINK - 1);
        if (HOPS == 40 || N < 0)
            return false;
        LINK[N] = '\0';
        char *SLASH = strrchr(P, '/');
        size_t KEEP = LINK[0] == '/' || !SLASH ? 0 : (size_t)(SLASH - P) + 1;
        if (KEEP + (size_t)N >= sizeof P)
            return false;
        memcpy(P + KEEP, LINK, (size_t)N + 1);
    }
    char *SLASH = strrchr(P, '/');
    const char *BASE = SLASH ? SLASH + 1 : P;
    char FOLDER[OS_PATH_MAX];
    if (!SLASH)
        strcpy(FOLDER, ".");
    else if (SLASH == P)
        strcpy(FOLDER, "/");
    else
        snprintf(FOLDER, sizeof FOLDER, "%.*s", (int)(SLASH - P), P);
    char REAL[PATH_MAX];
    if (!realpath(FOLDER, REAL))
        return false;
    size_t N = strlen(REAL);
    return snprintf(OUT, OS_PATH_MAX, "%s%s%s", REAL, REAL[N - 1] == '/' ? "" : "/", BASE) < OS_PATH_MAX;
}

void OS_IDENTIFY(const char *PATH, OS_FILE_ID *ID, char *ROOM)
{
    struct stat ST;
    ID->OPEN = {};
    ID->PLACED = false;
    ID->WHERE = ROOM;
    if (stat(PATH, &ST) == 0) {
        ID->STATE = OS_FILE_ID::EXISTS;
        ID->OPEN = ID_OF(&ST);
        return;
    }
    ID->STATE = NOTHING_THERE(errno) ? OS_FILE_ID::ABSENT : OS_FILE_ID::UNKNOWN;
    ID->PLACED = PATH_TO_CREATE(PATH, ROOM);
}

bool OS_SAME_PATH(const char *A, const char *B)
{
    return strcmp(A, B) == 0;
}

// Paths and entries are bytes here, whatever the job file's encoding.
bool OS_ENTRY_TO_JOB_ENCODING(char *BUF, size_t CAP, bool UTF8, char *WHY, size_t WHY_CAP)
{
    (void)BUF;
    (void)CAP;
    (void)UTF8;
    (void)WHY;
    (void)WHY_CAP;
    return true;
}

bool OS_JOB_ENCODING_CLEAR(const char *const *LINES, int COUNT, bool UTF8, char *WHY, size_t WHY_CAP)
{
    (void)LINES;
    (void)COUNT;
    (void)UTF8;
    (void)WHY;
    (void)WHY_CAP;
    return true;
}
