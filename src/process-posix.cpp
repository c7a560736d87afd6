#include "process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

bool OS_STDERR_IS_TERMINAL()
{
    return isatty(STDERR_FILENO) == 1;
}

bool OS_WORKING_FOLDER(char TO[OS_PATH_MAX])
{
    return getcwd(TO, OS_PATH_MAX) != NULL;
}

bool OS_RUN_COMMAND(char *const *ARGV, const char *FOLDER, int *STATUS, const char **WHY)
{
    // The child tells a failed chdir or exec through the pipe, which the
    // exec closes (O_CLOEXEC) when it works.
    int PIPE[2];
    if (pipe2(PIPE, O_CLOEXEC) != 0) {
        *WHY = strerror(errno);
        return false;
    }
    pid_t CHILD = fork();
    if (CHILD < 0) {
        *WHY = strerror(errno);
        (void)close(PIPE[0]);
        (void)close(PIPE[1]);
        return false;
    }
    if (CHILD == 0) {
        (void)close(PIPE[0]);
        if (chdir(FOLDER) == 0)
            (void)execvp(ARGV[0], ARGV);
        int E = errno;
        (void)!write(PIPE[1], &E, sizeof E);
        _exit(127);
    }
    (void)close(PIPE[1]);
    int E = 0;
    ssize_t N;
    while ((N = read(PIPE[0], &E, sizeof E)) < 0 && errno == EINTR) {
    }
    (void)close(PIPE[0]);
    int HOW;
    while (waitpid(CHILD, &HOW, 0) < 0)
        if (errno != EINTR) {
            *WHY = strerror(errno);
            return false;
        }
    if (N == (ssize_t)sizeof E) {
        *WHY = strerror(E);
        return false;
    }
    *STATUS = WIFEXITED(HOW) ? WEXITSTATUS(HOW) : WIFSIGNALED(HOW) ? 128 + WTERMSIG(HOW) : 1;
    return true;
}
