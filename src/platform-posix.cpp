#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

FILE *P_OPEN_READ(const char *PATH, P_OPEN_RESULT *HOW)
{
    FILE *F = fopen(PATH, "rb");
    if (F) {
        *HOW = P_OPENED;
        return F;
    }
    // ENOTDIR: a component of the path is a plain file, so nothing can be there.
    *HOW = (errno == ENOENT || errno == ENOTDIR) ? P_MISSING : P_FAILED;
    return NULL;
}

FILE *P_CREATE(const char *PATH)
{
    return fopen(PATH, "wb");
}

bool P_CLOSE_IN(FILE *F)
{
    return fclose(F) == 0;
}

bool P_SEEK(FILE *F, int64_t OFFSET)
{
    return fseeko(F, (off_t)OFFSET, SEEK_SET) == 0;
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

P_STORE_RESULT P_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N)
{
    int FD = open(PATH, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (FD < 0)
        return P_STORE_OPEN_FAILED;
    struct stat ST;
    bool OK = fstat(FD, &ST) == 0;
    // Devices take the bytes as they come: nothing to shorten or sync.
    bool REGULAR = OK && S_ISREG(ST.st_mode);
    if (OK && REGULAR && ST.st_size > (off_t)N)
        OK = ftruncate(FD, (off_t)N) == 0;
    if (OK)
        OK = WRITE_ALL(FD, BYTES, N);
    if (OK && REGULAR)
        OK = fsync(FD) == 0;
    if (close(FD) != 0)
        OK = false;
    return OK ? P_STORED : P_STORE_WRITE_FAILED;
}

bool P_IS_DEVICE(const char *PATH)
{
    struct stat ST;
    return stat(PATH, &ST) == 0 && (S_ISCHR(ST.st_mode) || S_ISBLK(ST.st_mode));
}

// The absolute, normalised path of the file that opening PATH would create.
// A link whose target does not exist yet is followed to the target.
static bool WHERE(const char *PATH, std::filesystem::path *OUT)
{
    namespace fs = std::filesystem;
    std::error_code EC;
    fs::path P = PATH;
    for (int HOPS = 0; HOPS < 40 && fs::is_symlink(fs::symlink_status(P, EC)); HOPS++) {
        fs::path TARGET = fs::read_symlink(P, EC);
        if (EC)
            return false;
        P = TARGET.is_absolute() ? TARGET : P.parent_path() / TARGET;
    }
    P = fs::absolute(P, EC);
    if (EC)
        return false;
    *OUT = fs::weakly_canonical(P, EC);
    return !EC;
}

bool P_SAME_FILE(const char *A, const char *B)
{
    struct stat SA, SB;
    int RA = stat(A, &SA) == 0 ? 0 : errno;
    int RB = stat(B, &SB) == 0 ? 0 : errno;
    if (RA == 0 && RB == 0)
        return SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
    bool MISSING_A = RA == ENOENT || RA == ENOTDIR;
    bool MISSING_B = RB == ENOENT || RB == ENOTDIR;
    // One file exists and the other does not: two files.
    if ((RA == 0 && MISSING_B) || (RB == 0 && MISSING_A))
        return false;
    std::filesystem::path PA, PB;
    return WHERE(A, &PA) && WHERE(B, &PB) && PA == PB;
}
