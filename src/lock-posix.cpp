#include "lock.h"

#include "file_access.h"
#include "folder.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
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
static bool STILL_AT(int FD, const char *PATH, bool *SAME, bool *GONE, dev_t *DEV)
{
    struct stat HELD, NOW;
    *SAME = *GONE = false;
    if (fstat(FD, &HELD) != 0)
        return false;
    *DEV = HELD.st_dev;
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

// SIGALRM's handler while a lock is waited for: its only work is to cut
// the blocking flock short (EINTR), which a handler without SA_RESTART does.
static void WAKE(int) {}

// flock(FD, LOCK_EX), cut short after MS milliseconds (*TIMED_OUT) by a
// timer's SIGALRM, unblocked for the wait. After its first time the timer
// fires every 10 ms, in case that first time came before flock began to
// wait. SIGALRM's handler, its place in the signal mask and the timer are
// put back as they were; where one of them can't be set or put back the
// lock fails, so that a wait never goes on without its end, nor a later
// SIGALRM ends the process.
static int FLOCK_WAITING(int FD, long long MS, bool *TIMED_OUT)
{
    struct sigaction WAKE_UP = {}, WAS;
    WAKE_UP.sa_handler = WAKE;
    sigset_t ALARM, MASK;
    struct itimerval TIMER = {{0, 10000}, {(time_t)(MS / 1000), (suseconds_t)(MS % 1000) * 1000}}, OFF = {};
    int SET = 0, R = -1;
    *TIMED_OUT = false;
    if (sigemptyset(&WAKE_UP.sa_mask) == 0 && sigemptyset(&ALARM) == 0 && sigaddset(&ALARM, SIGALRM) == 0 &&
        sigaction(SIGALRM, &WAKE_UP, &WAS) == 0 && ++SET && sigprocmask(SIG_UNBLOCK, &ALARM, &MASK) == 0 && ++SET &&
        setitimer(ITIMER_REAL, &TIMER, NULL) == 0 && ++SET) {
        R = flock(FD, LOCK_EX);
        *TIMED_OUT = R != 0 && errno == EINTR;
    }
    int E = errno;
    // In this order, each only once the one before is back: a timer that
    // still runs keeps the handler that makes its signal harmless.
    if ((SET >= 3 && setitimer(ITIMER_REAL, &OFF, NULL) != 0) || (SET >= 2 && sigprocmask(SIG_SETMASK, &MASK, NULL) != 0) ||
        (SET >= 1 && sigaction(SIGALRM, &WAS, NULL) != 0)) {
        *TIMED_OUT = false;
        return -1;
    }
    errno = E;
    return R;
}

// Locks FD, the file opened at PATH, waiting MS milliseconds at most; on
// any result but OS_LOCKED, FD is closed. *GONE: the file was locked but
// nothing is at PATH now. *UNLOCKABLE: the file system can't take the lock
// on a file opened read-only (EBADF, NFS). *DEV: the locked file's device.
static OS_LOCK_RESULT LOCK_OPENED(int FD, const char *PATH, long long MS, bool *GONE, bool *UNLOCKABLE, dev_t *DEV)
{
    bool TIMED_OUT = false, SAME;
    *GONE = *UNLOCKABLE = false;
    int R = flock(FD, LOCK_EX | LOCK_NB);
    if (R != 0 && BUSY(errno) && MS > 0)
        R = FLOCK_WAITING(FD, MS, &TIMED_OUT);
    if (R == 0) {
        bool TOLD = STILL_AT(FD, PATH, &SAME, GONE, DEV);
        if (TOLD && SAME)
            return OS_LOCKED;
        LET_GO(FD);
        return TOLD ? OS_LOCK_BUSY : OS_LOCK_FAILED; // taken again on the file there now
    }
    LET_GO(FD);
    *UNLOCKABLE = errno == EBADF;
    return TIMED_OUT || BUSY(errno) ? OS_LOCK_BUSY : OS_LOCK_FAILED;
}

// On NFS a name that another machine's event moved a file over can still
// lead this client to the file it replaced, which the server has let go:
// the calls on it fail with ESTALE. Its folder opened again, the client asks
// the server for the names, and the lock is taken again on the file there
// now, a few times at most.
static bool STALE_AGAIN(const char *PATH, int *TRIES)
{
    if (errno != ESTALE || ++*TRIES > 3)
        return false;
    char FOLDER[OS_PATH_MAX];
    const char *BASE;
    OS_SPLIT(PATH, FOLDER, &BASE);
    if (OS_LOOK_AFRESH(FOLDER))
        return true;
    errno = ESTALE; // told as the lock's failure
    return false;
}

OS_LOCK_RESULT OS_TAKE_LOCK(const char *PATH, long long MS)
{
    OS_LOCK_RESULT R;
    int TRIES = 0;
    do {
        // Kept open, not closed: the lock lasts as long as the descriptor.
        int FD = OPEN_TO_LOCK(PATH, O_CREAT);
        bool GONE, UNLOCKABLE;
        dev_t DEV;
        R = FD < 0 ? OS_LOCK_FAILED : LOCK_OPENED(FD, PATH, MS, &GONE, &UNLOCKABLE, &DEV);
    } while (R == OS_LOCK_FAILED && STALE_AGAIN(PATH, &TRIES));
    return R;
}

// Whether FD is on a share whose client can't keep a lock on the list
// itself while the event runs. SMB's server enforces locks on every open: a
// lock held on the list would make this event's own read of it fail
// (EACCES), and no file open there can be renamed over. Linux's NFS client
// moves a new file over one that the process holds open in two steps, the
// open one first renamed away (.nfs...), then removed at its close: an
// event killed between them would leave no list. False with errno when it
// can't be told.
static bool ON_SHARE(int FD, bool *SHARE)
{
    *SHARE = false;
#if defined(__linux__)
    struct statfs FS;
    if (fstatfs(FD, &FS) != 0)
        return false;
    // cifs, smb3, nfs
    *SHARE = FS.f_type == (long)0xFF534D42 || FS.f_type == (long)0xFE534D42 || FS.f_type == (long)0x6969;
#else
    (void)FD;
#endif
    return true;
}

static OS_LOCK_RESULT LOCK_FILE_ONCE(const char *PATH, long long MS, const uint64_t *OWN_DISK)
{
    // Not blocking on a FIFO planted meanwhile; nothing is written.
    int FD = OPEN_TO_LOCK(PATH, O_NONBLOCK);
    if (FD < 0)
        return errno == ENOENT ? OS_LOCKED : OS_LOCK_FAILED;
    bool GONE, UNLOCKABLE;
    dev_t DEV = 0;
    OS_LOCK_RESULT R = LOCK_OPENED(FD, PATH, MS, &GONE, &UNLOCKABLE, &DEV); // kept open, as the lock files are
    // On SMB and NFS let go once taken: an edit under flock is waited for,
    // not kept out while the event runs.
    bool SHARE = false;
    const bool OWN = R == OS_LOCKED && OWN_DISK && (uint64_t)DEV == *OWN_DISK;
    if (R == OS_LOCKED && !OWN && !ON_SHARE(FD, &SHARE)) {
        LET_GO(FD);
        return OS_LOCK_FAILED;
    }
    if (R == OS_LOCKED && SHARE)
        return close(FD) == 0 ? OS_LOCKED : OS_LOCK_FAILED;
    // Removed: nothing to wait for. A read-only list on NFS can't take the
    // lock (EBADF): the lock files keep events apart all the same, and an
    // edit there is not waited for.
    return (R == OS_LOCK_BUSY && GONE) || (R == OS_LOCK_FAILED && UNLOCKABLE) ? OS_LOCKED : R;
}

OS_LOCK_RESULT OS_TAKE_LOCK_FILE(const char *PATH, long long MS, const uint64_t *OWN_DISK)
{
    OS_LOCK_RESULT R;
    int TRIES = 0;
    do {
        R = LOCK_FILE_ONCE(PATH, MS, OWN_DISK);
    } while (R == OS_LOCK_FAILED && STALE_AGAIN(PATH, &TRIES));
    return R;
}

long long OS_MONOTONIC_MS()
{
    struct timespec T;
    if (clock_gettime(CLOCK_MONOTONIC, &T) != 0)
        return 0;
    return (long long)T.tv_sec * 1000 + T.tv_nsec / 1000000;
}
