#include "lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

// What a file system answers to a lock another process holds: EWOULDBLOCK
// (EAGAIN) on a local disk and NFS, EACCES from the SMB client.
static bool BUSY(int E)
{
    return E == EWOULDBLOCK || E == EAGAIN || E == EACCES;
}

// Opens PATH to lock it, never through a link: for writing where it can be,
// as NFS needs for an exclusive lock (it takes flock for a POSIX lock), and
// else read-only (a read-only or immutable file).
static int OPEN_TO_LOCK(const char *PATH, int FLAGS)
{
    int FD = open(PATH, O_RDWR | O_NOFOLLOW | O_CLOEXEC | FLAGS, 0666);
    if (FD < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        FD = open(PATH, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | FLAGS, 0666);
    return FD;
}

// Once FD is locked: whether PATH still names the locked file. A file
// removed or replaced while the lock was waited for (a cleanup, an edit that
// wrote a new file in its place) leaves the lock on a file that no one else
// finds: *GONE tells that nothing is at PATH now. False with errno when it
// can't be told.
static bool STILL_AT(int FD, const char *PATH, bool *SAME, bool *GONE)
{
    struct stat HELD, NOW;
    *SAME = *GONE = false;
    if (fstat(FD, &HELD) != 0)
        return false;
    if (lstat(PATH, &NOW) != 0) {
        *GONE = errno == ENOENT;
        return *GONE;
    }
    *SAME = HELD.st_dev == NOW.st_dev && HELD.st_ino == NOW.st_ino;
    return true;
}

// Closes FD, which was only opened, keeping errno.
static void LET_GO(int FD)
{
    int E = errno;
    (void)close(FD);
    errno = E;
}

OS_LOCK_RESULT OS_TRY_LOCK(const char *PATH)
{
    // Kept open, not closed: the lock lasts as long as the descriptor.
    int FD = OPEN_TO_LOCK(PATH, O_CREAT);
    if (FD < 0)
        return OS_LOCK_FAILED;
    bool SAME, GONE;
    if (flock(FD, LOCK_EX | LOCK_NB) == 0) {
        bool TOLD = STILL_AT(FD, PATH, &SAME, &GONE);
        if (TOLD && SAME)
            return OS_LOCKED;
        LET_GO(FD);
        return TOLD ? OS_LOCK_BUSY : OS_LOCK_FAILED; // taken again on the file there now
    }
    LET_GO(FD);
    return BUSY(errno) ? OS_LOCK_BUSY : OS_LOCK_FAILED;
}

// Whether FD is on an SMB share, whose locks the server enforces on every
// open: a lock held on the list would make this event's own read of it fail
// (EACCES), and no file open there can be renamed over. False with errno
// when it can't be told.
static bool ON_SMB(int FD, bool *SMB)
{
    *SMB = false;
#if defined(__linux__)
    struct statfs FS;
    if (fstatfs(FD, &FS) != 0)
        return false;
    *SMB = FS.f_type == (long)0xFF534D42 || FS.f_type == (long)0xFE534D42; // cifs, smb3
#else
    (void)FD;
#endif
    return true;
}

OS_LOCK_RESULT OS_TRY_LOCK_FILE(const char *PATH)
{
    // Not blocking on a FIFO planted meanwhile; nothing is written.
    int FD = OPEN_TO_LOCK(PATH, O_NONBLOCK);
    if (FD < 0)
        return errno == ENOENT ? OS_LOCKED : OS_LOCK_FAILED;
    bool SAME, GONE;
    if (flock(FD, LOCK_EX | LOCK_NB) == 0) {
        bool TOLD = STILL_AT(FD, PATH, &SAME, &GONE);
        // Kept open, as the lock files are; on SMB let go once taken: an
        // edit under flock is waited for, not kept out while the event runs.
        bool SMB = false;
        if (TOLD && SAME && !ON_SMB(FD, &SMB))
            TOLD = false;
        else if (TOLD && SAME && SMB)
            return close(FD) == 0 ? OS_LOCKED : OS_LOCK_FAILED;
        if (TOLD && SAME)
            return OS_LOCKED;
        LET_GO(FD);
        return !TOLD ? OS_LOCK_FAILED : GONE ? OS_LOCKED : OS_LOCK_BUSY; // removed: nothing to wait for
    }
    LET_GO(FD);
    // A read-only list on NFS can't take the lock (EBADF): the lock files
    // keep events apart all the same, and an edit there is not waited for.
    return BUSY(errno) ? OS_LOCK_BUSY : errno == EBADF ? OS_LOCKED : OS_LOCK_FAILED;
}

long long OS_MONOTONIC_MS()
{
    struct timespec T;
    if (clock_gettime(CLOCK_MONOTONIC, &T) != 0)
        return 0;
    return (long long)T.tv_sec * 1000 + T.tv_nsec / 1000000;
}

void OS_PAUSE_MS(int MS)
{
    struct timespec T = {MS / 1000, (long)(MS % 1000) * 1000000L};
    while (nanosleep(&T, &T) != 0 && errno == EINTR) {
    }
}
