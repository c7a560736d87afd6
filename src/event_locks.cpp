#include "event_locks.h"

#include "file_access.h"
#include "folder.h"
#include "lock.h"
#include "process.h"
#include "run.h"

#include <cstring>

// The order the locks are taken in. Case comes second: two job files may
// spell one file's name in two cases, which Windows takes for one name.
static int FOLDED(char C)
{
    return C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : (unsigned char)C;
}

static bool LOCK_AFTER(const char *A, const char *B)
{
    size_t I = 0;
    while (A[I] && FOLDED(A[I]) == FOLDED(B[I]))
        I++;
    int ORDER = FOLDED(A[I]) - FOLDED(B[I]);
    return ORDER != 0 ? ORDER > 0 : strcmp(A, B) > 0;
}

static OS_LOCK_RESULT TAKE(const char *PATH, bool FILE_ITSELF, long long MS, const uint64_t *OWN_DISK)
{
    return FILE_ITSELF ? OS_TAKE_LOCK_FILE(PATH, MS, OWN_DISK) : OS_TAKE_LOCK(PATH, MS);
}

// Tried first without a wait, so that a lock no one holds costs no timer;
// then each wait blocks until the lock is let go, the message is due or
// the time is up.
bool WAIT_FOR_LOCK(const char *PATH, bool FILE_ITSELF, long WAIT, long long START, bool *SAID, const char *AFTER, const uint64_t *OWN_DISK)
{
    const char *HOLDER = FILE_ITSELF ? "another program (an edit under flock?)" : "another event";
    const long long LIMIT = (long long)WAIT * 1000, SAY_AT = 2000;
    OS_LOCK_RESULT R = TAKE(PATH, FILE_ITSELF, 0, OWN_DISK);
    for (;;) {
        if (R == OS_LOCKED)
            return true;
        if (R == OS_LOCK_FAILED) {
            SAY("can't lock %s: %s; %s", PATH, OS_WHY(), UNTOUCHED);
            return false;
        }
        long long WAITED = OS_MONOTONIC_MS() - START;
        if (WAITED >= LIMIT) {
            SAY("%s has held the lock %s for %ld second%s; %s", HOLDER, PATH, WAIT, WAIT == 1 ? "" : "s", AFTER);
            return false;
        }
        bool WATCHED = !*SAID && OS_STDERR_IS_TERMINAL();
        if (WATCHED && WAITED >= SAY_AT) {
            SAY("waiting for the lock %s, which %s holds", PATH, HOLDER);
            *SAID = true;
            WATCHED = false;
        }
        R = TAKE(PATH, FILE_ITSELF, (WATCHED && WAITED < SAY_AT && SAY_AT < LIMIT ? SAY_AT : LIMIT) - WAITED, OWN_DISK);
    }
}

bool TAKE_LOCKS(const EVENT_FILES *E, long WAIT, const char *AFTER)
{
    static char ROOM[SHELF_SPACE(12)];
    PATH_SHELF SHELF = {ROOM, sizeof ROOM, 0};
    const char *LOCKS[4], *OLD[4];
    const char *OF[] = {E->DATA, E->NEW, E->ROL, E->LOG};
    for (int I = 0; I < 4; I++) {
        const bool FITS = HIDDEN_BESIDE(SHELF_NEXT(&SHELF), OF[I], ".lock");
        LOCKS[I] = SHELF_KEEP(&SHELF);
        if (!FITS || !JOIN(SHELF_NEXT(&SHELF), OF[I], ".lock")) {
            SAY("the lock of %s: a path too long; %s", OF[I], UNTOUCHED);
            return false;
        }
        OLD[I] = SHELF_KEEP(&SHELF);
    }
    // A lock folder left by the batch file of earlier versions is removed.
    // What the refusals' listing told missing is not looked at again.
    OS_NODE NODE = {};
    if (E->LISTED[OLD_LOCK_OF_DATA] != OS_LISTED_NOTHING && !OS_LOOK(OLD[0], &NODE)) {
        SAY("can't look at the lock %s: %s; %s", OLD[0], OS_WHY(), UNTOUCHED);
        return false;
    }
    if (NODE.KIND == OS_FOLDER && !NODE.LINK && !OS_REMOVE_FOLDER(OLD[0])) {
        SAY("the lock %s is a folder that can't be removed: %s; %s", OLD[0], OS_WHY(), UNTOUCHED);
        return false;
    }
    // A device (a log on /dev/null) keeps nothing from one event to the
    // next and needs no lock, and its folder is no place for one.
    const char *ORDER[4], *OLD_ORDER[4];
    int COUNT = 0, OLD_COUNT = 0;
    for (int I = 0; I < 4; I++) {
        if (I > 0 && E->KIND[I] == OS_OTHER)
            continue;
        ORDER[COUNT++] = LOCKS[I];
        NODE = {};
        if (E->LISTED[OLD_LOCK_OF_DATA + I] == OS_LISTED_PLAIN)
            NODE.KIND = OS_REGULAR;
        else if (E->LISTED[OLD_LOCK_OF_DATA + I] == OS_LISTED_UNTOLD && !OS_LOOK(OLD[I], &NODE)) {
            SAY("can't look at the lock %s: %s; %s", OLD[I], OS_WHY(), UNTOUCHED);
            return false;
        }
        if (NODE.KIND == OS_REGULAR)
            OLD_ORDER[OLD_COUNT++] = OLD[I];
    }
    for (int I = 1; I < COUNT; I++)
        for (int J = I; J > 0 && LOCK_AFTER(ORDER[J - 1], ORDER[J]); J--) {
            const char *T = ORDER[J];
            ORDER[J] = ORDER[J - 1];
            ORDER[J - 1] = T;
        }
    const long long START = OS_MONOTONIC_MS();
    bool SAID = false;
    for (int I = 0; I < COUNT; I++)
        if (!WAIT_FOR_LOCK(ORDER[I], false, WAIT, START, &SAID, AFTER))
            return false;
    // An event of an earlier version holds only these; once held they go,
    // and no later event looks for them.
    for (int I = 0; I < OLD_COUNT; I++) {
        if (!WAIT_FOR_LOCK(OLD_ORDER[I], false, WAIT, START, &SAID, AFTER))
            return false;
        if (!OS_REMOVE(OLD_ORDER[I])) {
            SAY("can't remove the lock %s of an earlier version: %s; %s", OLD_ORDER[I], OS_WHY(), AFTER);
            return false;
        }
    }
    // What another machine's event changed while this one waited: the
    // names of each folder of the event's files as the server has them,
    // each folder once, where the refusals could not tell that the folder
    // is on this machine's own disks, before the list itself is opened to
    // be locked.
    const char *FOLDERS[4];
    for (int I = 0; I < 4; I++) {
        const char *BASE;
        OS_SPLIT(OF[I], SHELF_NEXT(&SHELF), &BASE);
        FOLDERS[I] = SHELF_KEEP(&SHELF);
        bool SEEN = false;
        for (int J = 0; J < I; J++)
            SEEN = SEEN || strcmp(FOLDERS[J], FOLDERS[I]) == 0;
        if (!SEEN && !E->LOCAL_VIEW[I] && !OS_LOOK_AFRESH(FOLDERS[I])) {
            SAY("can't open the folder %s: %s; %s", FOLDERS[I], OS_WHY(), AFTER);
            return false;
        }
    }
    return WAIT_FOR_LOCK(E->DATA, true, WAIT, START, &SAID, AFTER, E->LOCAL_VIEW[0] ? &E->VOLUME[0] : nullptr);
}
