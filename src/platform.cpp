// The platform functions whose code is the same on POSIX and Windows: the
// C library's binary streams, and comparing the identities of two files.
#include "platform-internal.h"

#include <cerrno>

FILE *P_OPEN_READ(const char *PATH, P_OPEN_RESULT *HOW, P_SEEN *SEEN)
{
    if (!*PATH) { // an empty path names no file
        *HOW = P_MISSING;
        return NULL;
    }
    FILE *F = P_FOPEN_READ(PATH);
    if (!F) {
        *HOW = P_NOTHING_THERE(errno) ? P_MISSING : P_FAILED;
        return NULL;
    }
    *HOW = P_OPENED;
    if (!SEEN)
        return F;
    P_OPEN_ID ID;
    if (!P_STREAM_ID(F, &ID))
        *HOW = P_FAILED;
    else if (!P_SEEN_ADD(SEEN, &ID))
        *HOW = P_SAME;
    if (*HOW == P_OPENED)
        return F;
    (void)P_CLOSE_IN(F); // only read, and the run ends
    return NULL;
}

bool P_CLOSE_IN(FILE *F)
{
    return fclose(F) == 0;
}

bool P_SAME_OPEN(const P_OPEN_ID *A, const P_OPEN_ID *B)
{
    return !A->DEVICE && !B->DEVICE && A->VOLUME == B->VOLUME && A->INDEX == B->INDEX;
}

bool P_SEEN_ADD(P_SEEN *SEEN, const P_OPEN_ID *ID)
{
    if (!SEEN)
        return true;
    for (int I = 0; I < SEEN->N; I++)
        if ((ID->WRITTEN || SEEN->ID[I].WRITTEN) && P_SAME_OPEN(ID, &SEEN->ID[I]))
            return false;
    if (SEEN->N < P_SEEN_MAX)
        SEEN->ID[SEEN->N++] = *ID;
    return true;
}

bool P_SAME_FILE(const P_FILE_ID *A, const P_FILE_ID *B)
{
    if (A->STATE == P_FILE_ID::EXISTS && B->STATE == P_FILE_ID::EXISTS)
        return P_SAME_OPEN(&A->OPEN, &B->OPEN);
    if (A->STATE == P_FILE_ID::EXISTS || B->STATE == P_FILE_ID::EXISTS)
        return false; // one there, one not: two files (or one that can't be told)
    return A->PLACED && B->PLACED && P_SAME_PATH(A->WHERE, B->WHERE);
}
