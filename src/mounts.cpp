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

// The comma-separated OPTIONS (LEN bytes): the first one that starts with
// NAME ("actimeo="), or NULL; its length in *N.
static const char *OPTION_OF(const char *OPTIONS, size_t LEN, const char *NAME, size_t *N)
{
    const size_t NAME_LEN = strlen(NAME);
    for (const char *P = OPTIONS, *END = OPTIONS + LEN; P < END;) {
        *N = strcspn(P, ",");
        if (P + *N > END)
            *N = (size_t)(END - P);
        if (*N >= NAME_LEN && memcmp(P, NAME, NAME_LEN) == 0)
            return P;
        P += *N + 1;
    }
    return NULL;
}

// Whether an SMB mount's SUPER options (LEN bytes) leave its cache of names
// and attributes on; the option that does goes to OPTION.
static bool SMB_CACHES(const char *SUPER, size_t LEN, char *OPTION, size_t CAP)
{
    static const char *const TIMES[] = {"actimeo=", "acregmax=", "acdirmax="};
    bool SHOWN = false;
    for (const char *T : TIMES) {
        size_t N = 0;
        const char *P = OPTION_OF(SUPER, LEN, T, &N);
        if (!P)
            continue;
        SHOWN = true;
        if (N != strlen(T) + 1 || P[N - 1] != '0') {
            snprintf(OPTION, CAP, "%.*s", (int)N, P);
            return true;
        }
    }
    if (!SHOWN)
        snprintf(OPTION, CAP, "actimeo=1");
    return !SHOWN;
}

const char *MOUNT_ADVICE(const char *OPTION)
{
    if (strncmp(OPTION, "ac", 2) == 0)
        return "whose client trusts the names and files it has seen for a while, and would miss another machine's event: "
               "mount it with actimeo=0";
    if (strcmp(OPTION, "nobrl") == 0)
        return "whose locks keep no other machine's event out: mount it without nobrl";
    return "whose locks keep no other machine's event out: mount it with the default local_lock=none";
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
    int SHARE = 0; // 1 NFS, 2 SMB
    for (int I = 0; I < 4; I++)
        if (strlen(NETWORK[I]) == TYPE_LEN && memcmp(TYPE, NETWORK[I], TYPE_LEN) == 0)
            SHARE = I < 2 ? 1 : 2;
    if (SHARE && (LOCAL_OPTION(SUPER, SUPER_LEN, OPTION, CAP) || LOCAL_OPTION(OPTIONS, OPTIONS_LEN, OPTION, CAP)))
        return LOCKS_LOCAL;
    return SHARE == 2 && SMB_CACHES(SUPER, SUPER_LEN, OPTION, CAP) ? VIEW_CACHED : LOCKS_SHARED;
}
