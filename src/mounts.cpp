#include "mounts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The field after N blanks of LINE, and its length.
static const char *FIELD(const char *LINE, int N, size_t *LEN)
{
    const char *P = LINE;
    for (int I = 0; I < N && P; I++) {
        P = strchr(P, ' ');
        if (P)
            P++;
    }
    if (!P)
        return NULL;
    *LEN = strcspn(P, " \n");
    return P;
}

// Whether the comma-separated OPTIONS (LEN bytes) hold one that keeps locks
// local; it goes to OPTION.
static bool LOCAL_OPTION(const char *OPTIONS, size_t LEN, char *OPTION, size_t CAP)
{
    static const char *const LOCAL[] = {"nobrl", "nolock", "local_lock=flock", "local_lock=all"};
    for (const char *P = OPTIONS, *END = OPTIONS + LEN; P < END;) {
        size_t N = strcspn(P, ",");
        if (P + N > END)
            N = (size_t)(END - P);
        for (const char *L : LOCAL)
            if (strlen(L) == N && memcmp(P, L, N) == 0) {
                snprintf(OPTION, CAP, "%s", L);
                return true;
            }
        P += N + 1;
    }
    return false;
}

MOUNT_LOCKS MOUNT_LINE_LOCKS(const char *LINE, unsigned MAJOR, unsigned MINOR, char *OPTION, size_t CAP)
{
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    size_t LEN = 0;
    const char *DEV = FIELD(LINE, 2, &LEN);
    char *END;
    if (!DEV)
        return NOT_THIS_MOUNT;
    unsigned long A = strtoul(DEV, &END, 10);
    if (*END != ':' || A != MAJOR || strtoul(END + 1, &END, 10) != MINOR || END != DEV + LEN)
        return NOT_THIS_MOUNT;
    const char *DASH = strstr(LINE, " - ");
    size_t OPTIONS_LEN = 0, TYPE_LEN = 0, SUPER_LEN = 0;
    const char *OPTIONS = FIELD(LINE, 5, &OPTIONS_LEN);
    const char *TYPE = DASH ? FIELD(DASH + 1, 1, &TYPE_LEN) : NULL;
    const char *SUPER = DASH ? FIELD(DASH + 1, 3, &SUPER_LEN) : NULL;
    if (!OPTIONS || !TYPE || !SUPER)
        return LOCKS_SHARED;
    static const char *const NETWORK[] = {"nfs", "nfs4", "cifs", "smb3"};
    bool SHARE = false;
    for (const char *T : NETWORK)
        SHARE = SHARE || (strlen(T) == TYPE_LEN && memcmp(TYPE, T, TYPE_LEN) == 0);
    return SHARE && (LOCAL_OPTION(SUPER, SUPER_LEN, OPTION, CAP) || LOCAL_OPTION(OPTIONS, OPTIONS_LEN, OPTION, CAP)) ? LOCKS_LOCAL
                                                                                                                     : LOCKS_SHARED;
}
