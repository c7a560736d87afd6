#include "lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// What a file system answers to a lock another process holds: EWOULDBLOCK
// (EAGAIN) on a local disk and NFS, EACCES from the SMB client.
static bool BUSY(int E)
{
    return E == EWOULDBLOCK || E == EAGAIN || E == EACCES;
}

OS_LOCK_RESULT OS_TRY_LOCK(const char *PATH)
{
    // Kept open, not closed: the lock lasts as long as the descriptor. Open
    // for writing where it can be, as NFS needs for an exclusive lock (it
    // takes flock for a POSIX lock); read-only lock files are taken too.
    int FD = open(PATH, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FD < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        FD = open(PATH, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FD < 0)
        return OS_LOCK_FAILED;
    if (flock(FD, LOCK_EX | LOCK_NB) == 0) {
        // A lock file removed or replaced while the lock was waited for (a
        // cleanup) locks nothing that another event would find: the lock is
        // taken again on the file there now.
        struct stat HELD, NOW;
        const bool HELD_OK = fstat(FD, &HELD) == 0, NOW_OK = HELD_OK && lstat(PATH, &NOW) == 0;
        if (NOW_OK && HELD.st_dev == NOW.st_dev && HELD.st_ino == NOW.st_ino)
            return OS_LOCKED;
        int E = errno;
        close(FD);
        errno = E;
        return HELD_OK && (NOW_OK || E == ENOENT) ? OS_LOCK_BUSY : OS_LOCK_FAILED;
    }
    int E = errno;
    close(FD); // only opened
    errno = E;
    return BUSY(E) ? OS_LOCK_BUSY : OS_LOCK_FAILED;
}

OS_LOCK_RESULT OS_TRY_LOCK_FILE(const char *PATH)
{
    // Not blocking on a FIFO planted meanwhile, and never through a link;
    // for writing where it can be, as NFS's lock needs (nothing is written).
    int FD = open(PATH, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (FD < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        FD = open(PATH, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (FD < 0)
        return errno == ENOENT ? OS_LOCKED : OS_LOCK_FAILED;
    struct stat HELD, NOW;
    if (flock(FD, LOCK_EX | LOCK_NB) == 0) {
        // An edit that wrote a new file in the list's place while the lock
        // was waited for leaves the lock on a file that is no longer the
        // list: the next try locks the one there now.
        bool HELD_OK = fstat(FD, &HELD) == 0, NOW_OK = HELD_OK && lstat(PATH, &NOW) == 0;
        if (NOW_OK && HELD.st_dev == NOW.st_dev && HELD.st_ino == NOW.st_ino)
            return OS_LOCKED; // kept open, as the lock files are
        int E = errno;
        close(FD);
        errno = E;
        if (!HELD_OK || (!NOW_OK && E != ENOENT))
            return OS_LOCK_FAILED;
        return NOW_OK ? OS_LOCK_BUSY : OS_LOCKED; // replaced: again; removed: nothing to wait for
    }
    int E = errno;
    close(FD);
    errno = E;
    // A read-only list on NFS can't take the lock (EBADF): the lock files
    // keep events apart all the same, and an edit there is not waited for.
    return BUSY(E) ? OS_LOCK_BUSY : E == EBADF ? OS_LOCKED : OS_LOCK_FAILED;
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
