#include "lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

OS_LOCK_RESULT OS_TRY_LOCK(const char *PATH)
{
    // Kept open, not closed: the lock lasts as long as the descriptor.
    int FD = open(PATH, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FD < 0)
        return OS_LOCK_FAILED;
    if (flock(FD, LOCK_EX | LOCK_NB) == 0)
        return OS_LOCKED;
    int E = errno;
    close(FD); // only opened
    errno = E;
    return E == EWOULDBLOCK ? OS_LOCK_BUSY : OS_LOCK_FAILED;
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
