#include "folder.h"

#include "mounts.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

bool OS_LOOK(const char *PATH, OS_NODE *NODE)
{
    *NODE = {};
    struct stat ST;
    if (lstat(PATH, &ST) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    NODE->LINK = S_ISLNK(ST.st_mode);
    if (NODE->LINK && stat(PATH, &ST) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP; // a link to nothing
    NODE->KIND = S_ISREG(ST.st_mode) ? OS_REGULAR : S_ISDIR(ST.st_mode) ? OS_FOLDER : OS_OTHER;
    NODE->ID.VOLUME = (uint64_t)ST.st_dev;
    NODE->ID.INDEX = (uint64_t)ST.st_ino;
    NODE->MODE = (unsigned)(ST.st_mode & 07777);
    NODE->OWNER = (uint32_t)ST.st_uid;
    NODE->GROUP = (uint32_t)ST.st_gid;
    NODE->LINKS = (unsigned)ST.st_nlink;
    NODE->SIZE = (uint64_t)ST.st_size;
    return true;
}


void OS_IDENTIFY_LOOKED(const char *PATH, const OS_NODE *NODE, const char *RESOLVED, OS_FILE_ID *ID, char *ROOM)
{
    // A file made at a path that is no link takes the path's folder's real
    // path and its own name, as OS_IDENTIFY places it.
    ID->OPEN = {};
    ID->PLACED = false;
    ID->WHERE = ROOM;
    if (!NODE->LINK && (NODE->KIND == OS_REGULAR || NODE->KIND == OS_FOLDER)) {
        ID->STATE = OS_FILE_ID::EXISTS;
        ID->OPEN = NODE->ID;
        ID->OPEN.DEVICE = false;
    } else if (!NODE->LINK && NODE->KIND == OS_NOTHING && RESOLVED && snprintf(ROOM, OS_PATH_MAX, "%s", RESOLVED) < OS_PATH_MAX) {
        ID->STATE = OS_FILE_ID::ABSENT;
        ID->PLACED = true;
    } else {
        OS_IDENTIFY(PATH, ID, ROOM);
    }
}

void OS_SPLIT(const char *PATH, char FOLDER[OS_PATH_MAX], const char **BASE)
{
    const char *SLASH = strrchr(PATH, '/');
    if (!SLASH) {
        strcpy(FOLDER, ".");
        *BASE = PATH;
        return;
    }
    size_t N = SLASH == PATH ? 1 : (size_t)(SLASH - PATH);
    if (N >= OS_PATH_MAX)
        N = OS_PATH_MAX - 1;
    memcpy(FOLDER, PATH, N);
    FOLDER[N] = '\0';
    *BASE = SLASH + 1;
}

bool OS_IS_ABSOLUTE(const char *PATH)
{
    return PATH[0] == '/';
}

bool OS_ABSOLUTE(const char *PATH, char OUT[OS_PATH_MAX])
{
    if (PATH[0] == '/')
        return snprintf(OUT, OS_PATH_MAX, "%s", PATH) < OS_PATH_MAX;
    char HERE[OS_PATH_MAX];
    if (!getcwd(HERE, sizeof HERE))
        return false;
    return snprintf(OUT, OS_PATH_MAX, "%s%s%s", HERE, strcmp(HERE, "/") == 0 ? "" : "/", PATH) < OS_PATH_MAX;
}

bool OS_HERE(char HERE[OS_PATH_MAX])
{
    // The kernel's path of the working folder: no link on the way.
    if (getcwd(HERE, OS_PATH_MAX))
        return true;
    HERE[0] = '\0';
    return false;
}

// NAME joined to the real folder REAL; false when it doesn't fit.
static bool IN_FOLDER(const char *REAL, const char *NAME, char OUT[OS_PATH_MAX])
{
    return snprintf(OUT, OS_PATH_MAX, "%s%s%s", REAL, strcmp(REAL, "/") == 0 ? "" : "/", NAME) < OS_PATH_MAX;
}

bool OS_ABSOLUTE_ALL(const char *const *PATHS, int COUNT, char *const *TO, const char *GIVEN)
{
    char HERE[OS_PATH_MAX];
    snprintf(HERE, sizeof HERE, "%s", GIVEN);
    for (int I = 0; I < COUNT; I++) {
        if (PATHS[I][0] == '/') {
            if (snprintf(TO[I], OS_PATH_MAX, "%s", PATHS[I]) >= OS_PATH_MAX)
                return false;
            continue;
        }
        if (!*HERE && !getcwd(HERE, sizeof HERE))
            return false;
        if (snprintf(TO[I], OS_PATH_MAX, "%s%s%s", HERE, strcmp(HERE, "/") == 0 ? "" : "/", PATHS[I]) >= OS_PATH_MAX)
            return false;
    }
    return true;
}

bool OS_REAL_PATH(const char *PATH, char OUT[OS_PATH_MAX])
{
    char REAL[PATH_MAX];
    if (!realpath(PATH, REAL))
        return false;
    return snprintf(OUT, OS_PATH_MAX, "%s", REAL) < OS_PATH_MAX;
}

bool OS_RESOLVED(const char *PATH, char OUT[OS_PATH_MAX], const char *HERE)
{
    char FOLDER[OS_PATH_MAX], REAL[OS_PATH_MAX];
    const char *BASE;
    OS_SPLIT(PATH, FOLDER, &BASE);
    if (!*BASE || strcmp(BASE, ".") == 0 || strcmp(BASE, "..") == 0)
        return false;
    if (BASE == PATH && *HERE)
        return IN_FOLDER(HERE, BASE, OUT);
    return OS_REAL_PATH(FOLDER, REAL) && IN_FOLDER(REAL, BASE, OUT);
}

bool OS_REAL_PATH_LOOKED(const char *PATH, const OS_NODE *NODE, const char *HERE, char OUT[OS_PATH_MAX])
{
    if (*HERE && !NODE->LINK && NODE->KIND != OS_NOTHING && !strchr(PATH, '/') && strcmp(PATH, ".") != 0 && strcmp(PATH, "..") != 0)
        return IN_FOLDER(HERE, PATH, OUT);
    return OS_REAL_PATH(PATH, OUT);
}

bool OS_ENTER_FOLDER(const char *FOLDER)
{
    return chdir(FOLDER) == 0;
}

FILE *OS_CREATE_NEW(const char *PATH)
{
    // O_CREAT | O_EXCL, which never follows a link; O_TRUNC cuts nothing of
    // a file made now.
    return fopen(PATH, "wbxe");
}

bool OS_RENAME_OVER(const char *FROM, const char *TO)
{
    return rename(FROM, TO) == 0;
}

bool OS_MOVE_OVER_WAITING(const char *FROM, const char *TO, long WAIT_SECONDS)
{
    (void)WAIT_SECONDS;
    return OS_RENAME_OVER(FROM, TO);
}

bool OS_LINK(const char *EXISTING, const char *NEW)
{
    return link(EXISTING, NEW) == 0;
}

bool OS_REMOVE(const char *PATH)
{
    return !*PATH || unlink(PATH) == 0 || errno == ENOENT;
}

bool OS_REMOVE_FOLDER(const char *PATH)
{
    return rmdir(PATH) == 0;
}

bool OS_COPY_MODE(const OS_NODE *FROM, const char *TO)
{
    // The owner first: chown may clear the set-id bits that chmod then sets.
    if (geteuid() == 0 && chown(TO, (uid_t)FROM->OWNER, (gid_t)FROM->GROUP) != 0)
        return false;
    return chmod(TO, (mode_t)FROM->MODE) == 0;
}

struct OS_FOLDER_LIST {
    DIR *D;
};

OS_FOLDER_LIST *OS_FOLDER_OPEN(const char *FOLDER)
{
    static OS_FOLDER_LIST ONE; // one list is open at a time
    ONE.D = opendir(FOLDER);
    return ONE.D ? &ONE : NULL;
}

const char *OS_FOLDER_NEXT(OS_FOLDER_LIST *L, bool *FAILED)
{
    // readdir returns NULL both at the end and on an error, and only a changed errno tells them
    // apart.
    errno = 0;
    struct dirent *E = readdir(L->D);
    *FAILED = !E && errno != 0;
    return E ? E->d_name : NULL;
}

void OS_FOLDER_CLOSE(OS_FOLDER_LIST *L)
{
    (void)closedir(L->D); // only read
    L->D = NULL;
}

// Equal but for the case of ASCII letters.
static bool SAME_BUT_CASE(const char *A, const char *B)
{
    for (; *A && *B; A++, B++)
        if (*A != *B && ((*A | 0x20) != (*B | 0x20) || (*A | 0x20) < 'a' || (*A | 0x20) > 'z'))
            return false;
    return *A == *B;
}

static bool BEYOND_ASCII(const char *NAME)
{
    for (; *NAME; NAME++)
        if ((unsigned char)*NAME >= 0x80)
            return true;
    return false;
}

#if !defined(__linux__)
static void TELL(const char *NAME, unsigned char TYPE, const char *const *NAMES, int COUNT, OS_LISTED *FOUND);

static bool LISTED(DIR *D, const char *const *NAMES, int COUNT, OS_LISTED *FOUND)
{
    for (;;) {
        errno = 0;
        struct dirent *E = readdir(D);
        if (!E)
            return errno == 0;
        TELL(E->d_name, E->d_type, NAMES, COUNT, FOUND);
    }
}
#endif

// One name of a listing against NAMES: another case of a name is the same
// file where case is folded, and is told by a look of its own.
static void TELL(const char *NAME, unsigned char TYPE, const char *const *NAMES, int COUNT, OS_LISTED *FOUND)
{
    for (int I = 0; I < COUNT; I++)
        if (FOUND[I] != OS_LISTED_UNTOLD && SAME_BUT_CASE(NAME, NAMES[I]))
            FOUND[I] = FOUND[I] == OS_LISTED_NOTHING && TYPE == DT_REG && strcmp(NAME, NAMES[I]) == 0 ? OS_LISTED_PLAIN : OS_LISTED_UNTOLD;
}

#if defined(__linux__)
// Linux's own listing call, straight into a buffer of ours: opendir would
// ask the folder's size of block first (an fstat) for a buffer of its own.
struct LINUX_DIRENT64 {
    uint64_t INO;
    int64_t OFF;
    unsigned short RECLEN;
    unsigned char TYPE;
    char NAME[1];
};

static bool LISTED_FD(int FD, const char *const *NAMES, int COUNT, OS_LISTED *FOUND)
{
    alignas(8) static char BUF[32768];
    for (;;) {
        long N = syscall(SYS_getdents64, FD, BUF, sizeof BUF);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return N == 0;
        for (long AT = 0; AT < N;) {
            const LINUX_DIRENT64 *E = (const LINUX_DIRENT64 *)(BUF + AT);
            TELL(E->NAME, E->TYPE, NAMES, COUNT, FOUND);
            AT += E->RECLEN;
        }
    }
}
#endif

bool OS_LIST_NAMES(const char *FOLDER, const char *const *NAMES, int COUNT, OS_LISTED *FOUND)
{
    // A name beyond ASCII may have other spellings where the file system
    // folds case or normalises.
    for (int I = 0; I < COUNT; I++)
        FOUND[I] = BEYOND_ASCII(NAMES[I]) ? OS_LISTED_UNTOLD : OS_LISTED_NOTHING;
#if defined(__linux__)
    int FD = open(FOLDER, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    bool OK = FD >= 0 && LISTED_FD(FD, NAMES, COUNT, FOUND);
    if (FD >= 0)
        (void)close(FD); // only read
#else
    DIR *D = opendir(FOLDER);
    bool OK = D && LISTED(D, NAMES, COUNT, FOUND);
    if (D)
        (void)closedir(D); // only read
#endif
    if (!OK)
        for (int I = 0; I < COUNT; I++)
            FOUND[I] = OS_LISTED_UNTOLD;
    return OK;
}

bool OS_TAKEN()
{
    // O_EXCL and link report a name in use as EEXIST; O_NOFOLLOW reports a link as ELOOP.
    return errno == EEXIST || errno == ELOOP;
}

bool OS_NO_LINKS()
{
    // EMLINK means that the file already has as many links as its file system allows.
    return errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK;
}

const char *OS_WHY()
{
    return strerror(errno);
}

bool OS_SAME_VOLUME(const char *FOLDER_A, const char *FOLDER_B, bool *SAME)
{
    struct stat A, B;
    if (stat(FOLDER_A, &A) != 0 || stat(FOLDER_B, &B) != 0)
        return false;
    *SAME = A.st_dev == B.st_dev;
    return true;
}

bool OS_IS_ROOT()
{
    return geteuid() == 0;
}

// Whether Linux's statfs names a file system of this machine's own disks or
// memory (its f_type, whose 32 bits are all that are used), none of which a
// mount table line shows as a share.
static bool ON_OWN_DISKS(uint32_t TYPE)
{
    static const uint32_t OWN[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0x01021994, // tmpfs
        0x858458F6, // ramfs
        0xF2F52010, // f2fs
        0x2FC12FC1, // zfs
        0xCA451A4E, // bcachefs
        0x794C7630, // overlay (a container's root)
        0x52654973, // reiserfs
        0x3153464A, // jfs
    };
    for (uint32_t T : OWN)
        if (TYPE == T)
            return true;
    return false;
}

void OS_LOCKS_STAY_LOCAL(const char *PATH, const OS_IDENTITY *FOLDER, bool *LOCAL, bool *DISK_VIEW, char *OPTION, size_t CAP)
{
    *LOCAL = *DISK_VIEW = false;
#if defined(__linux__)
    // One call in place of the mount table's four, where it tells enough.
    struct statfs FS;
    if (statfs(PATH, &FS) == 0 && ON_OWN_DISKS((uint32_t)FS.f_type)) {
        *DISK_VIEW = true;
        return;
    }
#else
    (void)PATH;
#endif
    FILE *F = fopen("/proc/self/mountinfo", "re");
    if (!F)
        return; // not Linux: nothing to tell by
    const dev_t DEV = (dev_t)FOLDER->VOLUME;
    static char LINE[8192];
    MOUNT_LOCKS FOUND = NOT_THIS_MOUNT;
    while (FOUND == NOT_THIS_MOUNT && fgets(LINE, sizeof LINE, F))
        FOUND = MOUNT_LINE_LOCKS(LINE, major(DEV), minor(DEV), OPTION, CAP);
    (void)fclose(F); // only read
    *LOCAL = FOUND == LOCKS_LOCAL || FOUND == VIEW_CACHED;
}
