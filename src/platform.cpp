// The platform functions whose code is the same on POSIX and Windows: the
// C library's binary streams, and comparing the identities of two files.
#include "platform.h"

#include <cerrno>

FILE *P_OPEN_READ(const char *PATH, P_OPEN_RESULT *HOW)
{
    if (!*PATH) { // an empty path names no file
        *HOW = P_MISSING;
        return NULL;
    }
    FILE *F = fopen(PATH, "rb");
    if (F) {
        *HOW = P_OPENED;
        return F;
    }
    *HOW = P_NOTHING_THERE(errno) ? P_MISSING : P_FAILED;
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

bool P_SAME_FILE(const P_FILE_ID *A, const P_FILE_ID *B)
{
    if (A->STATE == P_FILE_ID::EXISTS && B->STATE == P_FILE_ID::EXISTS)
        return !A->DEVICE && !B->DEVICE && A->VOLUME == B->VOLUME && A->INDEX == B->INDEX;
    if (A->STATE == P_FILE_ID::EXISTS || B->STATE == P_FILE_ID::EXISTS)
        return false; // one there, one not: two files (or one that can't be told)
    return A->PLACED && B->PLACED && P_SAME_PATH(A->WHERE, B->WHERE);
}
