#include "same_file.h"

// True when two open files are one, and not a device.
static bool SAME_OPEN(const OS_IDENTITY *A, const OS_IDENTITY *B)
{
    return !A->DEVICE && !B->DEVICE && A->VOLUME == B->VOLUME && A->INDEX == B->INDEX;
}

bool SEEN_ADD(SEEN *SEEN, const OS_IDENTITY *ID, bool WRITTEN, int *WITH)
{
    if (!SEEN)
        return true;
    for (int I = 0; I < SEEN->N; I++) {
        if ((WRITTEN || SEEN->WRITTEN[I]) && SAME_OPEN(ID, &SEEN->ID[I])) {
            if (WITH)
                *WITH = I;
            return false;
        }
    }
    if (SEEN->N < SEEN_MAX) {
        SEEN->ID[SEEN->N] = *ID;
        SEEN->WRITTEN[SEEN->N++] = WRITTEN;
    }
    return true;
}

bool SAME_FILE(const OS_FILE_ID *A, const OS_FILE_ID *B)
{
    if (A->STATE == OS_FILE_ID::EXISTS && B->STATE == OS_FILE_ID::EXISTS)
        return SAME_OPEN(&A->OPEN, &B->OPEN);
    if (A->STATE == OS_FILE_ID::EXISTS || B->STATE == OS_FILE_ID::EXISTS)
        return false; // one there, one not: two files (or one that can't be told)
    return A->PLACED && B->PLACED && OS_SAME_PATH(A->WHERE, B->WHERE);
}

// The run's files in the order of the rule: the written three first, then
// the data file and the job file. Of two that are one, the first is named.
enum ROLE { LOG_FILE, NEW_LIST_FILE, ROL_FILE, DATA_FILE, JOB_FILE };

static CLASH CLASH_OF(int A, int B, const char *const PATHS[], const char **SAME)
{
    const int FIRST = A < B ? A : B;
    *SAME = PATHS[FIRST];
    return FIRST == LOG_FILE ? LOG_CLASH : FILE_CLASH;
}

CLASH FIND_CLASH(const char *LOG, const char *NEW_LIST, const char *ROL, const char *DATA, const OS_IDENTITY *JOB, const char **SAME)
{
    const char *PATHS[] = {LOG, NEW_LIST, ROL, DATA};
    OS_FILE_ID ID[5];
    char ROOM[4][OS_PATH_MAX];
    bool NAMED[5];
    for (int I = 0; I < 4; I++)
        if ((NAMED[I] = *PATHS[I] != '\0'))
            OS_IDENTIFY(PATHS[I], &ID[I], ROOM[I]);
    ID[JOB_FILE].STATE = OS_FILE_ID::EXISTS;
    ID[JOB_FILE].OPEN = *JOB;
    ID[JOB_FILE].PLACED = false;
    NAMED[JOB_FILE] = true;
    for (int I = 0; I < DATA_FILE; I++) {
        if (!NAMED[I] || ID[I].OPEN.DEVICE)
            continue;
        for (int J = I + 1; J <= JOB_FILE; J++)
            if (NAMED[J] && SAME_FILE(&ID[I], &ID[J]))
                return CLASH_OF(I, J, PATHS, SAME);
    }
    return NO_CLASH;
}

// Adds the file of ROLE to SEEN; ROLES holds the role of each entry of SEEN.
static CLASH CLAIM(ROLE R, const OS_IDENTITY *ID, SEEN *SEEN, ROLE ROLES[], const char *const PATHS[], const char **SAME)
{
    const int AT = SEEN->N;
    int WITH = 0;
    if (!SEEN_ADD(SEEN, ID, R != DATA_FILE, &WITH))
        return CLASH_OF(R, ROLES[WITH], PATHS, SAME);
    if (AT < SEEN->N)
        ROLES[AT] = R;
    return NO_CLASH;
}

CLASH CLAIM_FILES(const char *LOG, const char *NEW_LIST, const char *ROL, const char *DATA, bool ALL, SEEN *SEEN, CLAIMED *OWN,
                  const char **SAME)
{
    const char *PATHS[] = {LOG, NEW_LIST, ROL, DATA};
    ROLE ROLES[SEEN_MAX];
    for (int I = 0; I < SEEN->N; I++)
        ROLES[I] = JOB_FILE; // what was seen before: the job file
    *OWN = {};
    OS_IDENTITY ID;
    // The log is there but for the first run; the new list most often not.
    if (!(OWN->LOG = OS_CREATE(LOG, &ID, &OWN->MADE[CLAIMED_LOG], true)))
        return NO_CLASH;
    CLASH C = CLAIM(LOG_FILE, &ID, SEEN, ROLES, PATHS, SAME);
    if (C != NO_CLASH || !ALL)
        return C;
    // Once the log and the new list are there, a file not there before that
    // is one of them through another spelling is there too, and tells it.
    if (*NEW_LIST && (OWN->NEW_LIST = OS_CREATE(NEW_LIST, &ID, &OWN->MADE[CLAIMED_NEW_LIST])) &&
        (C = CLAIM(NEW_LIST_FILE, &ID, SEEN, ROLES, PATHS, SAME)) != NO_CLASH)
        return C;
    OS_FILE_ID FOUND;
    char ROOM[OS_PATH_MAX];
    if (*ROL) {
        // Made now when it is not there, so that a data file not there yet
        // that is the rollover file shows it too.
        OS_IDENTIFY(ROL, &FOUND, ROOM);
        if (FOUND.STATE == OS_FILE_ID::EXISTS)
            C = CLAIM(ROL_FILE, &FOUND.OPEN, SEEN, ROLES, PATHS, SAME);
        else if (FOUND.STATE == OS_FILE_ID::ABSENT && (OWN->MADE[CLAIMED_ROL] = OS_MAKE(ROL, &ID)))
            C = CLAIM(ROL_FILE, &ID, SEEN, ROLES, PATHS, SAME);
        if (C != NO_CLASH)
            return C;
    }
    if (*DATA) {
        OS_IDENTIFY(DATA, &FOUND, ROOM);
        if (FOUND.STATE == OS_FILE_ID::EXISTS)
            C = CLAIM(DATA_FILE, &FOUND.OPEN, SEEN, ROLES, PATHS, SAME);
    }
    return C;
}
