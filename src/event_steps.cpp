#include "event_steps.h"

#include "file_access.h"
#include "kept.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The last line said, for the event log.
static char SAID[4 * OS_PATH_MAX];

void SAY(const char *FORMAT, ...)
{
    va_list ARGS, AGAIN;
    va_start(ARGS, FORMAT);
    va_copy(AGAIN, ARGS);
    (void)fputs("rollover-record: ", stderr);
    (void)vfprintf(stderr, FORMAT, ARGS);
    (void)fputc('\n', stderr);
    const size_t N = sizeof "rollover-record: " - 1;
    memcpy(SAID, "rollover-record: ", N);
    (void)vsnprintf(SAID + N, sizeof SAID - N, FORMAT, AGAIN);
    va_end(AGAIN);
    va_end(ARGS);
}

const char *LAST_SAID()
{
    return SAID;
}

const char UNTOUCHED[] = "nothing was changed";
const char NOT_RECORDED[] = "the event is not recorded and the list is as it was";
const char *const SCRIPT_NOTES[SCRIPT_NOTES_COUNT] = {".ran", ".pending", ".pending.new"};

bool JOIN(char OUT[OS_PATH_MAX], const char *A, const char *B)
{
    return snprintf(OUT, OS_PATH_MAX, "%s%s", A, B) < OS_PATH_MAX;
}

bool HIDDEN_BESIDE(char OUT[OS_PATH_MAX], const char *PATH, const char *SUFFIX)
{
    char FOLDER[OS_PATH_MAX];
    const char *BASE;
    OS_SPLIT(PATH, FOLDER, &BASE);
    return snprintf(OUT, OS_PATH_MAX, "%.*s.%s%s", (int)(BASE - PATH), PATH, BASE, SUFFIX) < OS_PATH_MAX;
}

bool READ_SMALL(const char *PATH, char *BUF, size_t CAP, size_t *N, bool *MISSING)
{
    OS_OPEN_RESULT HOW;
    FILE *F = OS_OPEN_READ(PATH, &HOW);
    *MISSING = !F && HOW == OS_MISSING;
    if (!F)
        return false;
    *N = fread(BUF, 1, CAP, F);
    bool OK = !ferror(F) && *N < CAP;
    if (!OS_CLOSE_IN(F))
        OK = false;
    return OK;
}

bool THERE(const char *PATH, OS_NODE *NODE, bool *OK)
{
    if (!OS_LOOK(PATH, NODE))
        *OK = false;
    return NODE->KIND != OS_NOTHING || NODE->LINK;
}

bool FREE_KEPT_NAME(const char *DATA, int32_t PREV, char OUT[OS_PATH_MAX])
{
    char DAY[32];
    (void)KEPT_DAY(PREV, DAY);
    for (long I = 1; I < 1000000; I++) {
        char SUFFIX[48];
        snprintf(SUFFIX, sizeof SUFFIX, I == 1 ? ".%s" : ".%s.%ld", DAY, I);
        if (!JOIN(OUT, DATA, SUFFIX))
            return false;
        OS_NODE NODE;
        bool OK = true;
        if (!THERE(OUT, &NODE, &OK))
            return OK;
        if (!OK)
            return false;
    }
    return false;
}

// Flushes the list's folder, and the new list's when it is another.
static bool FLUSH_FOLDERS(const char *FOLDER, const char *OTHER)
{
    return OS_FLUSH_FOLDER(FOLDER) && (strcmp(FOLDER, OTHER) == 0 || OS_FLUSH_FOLDER(OTHER));
}

bool MOVE_OVER(const char *NEW, const char *DATA, const OS_NODE *WAS, const char *FOLDER, const char *NEW_FOLDER, long WAIT, char *WHY)
{
    if (WAS->KIND == OS_REGULAR) {
        OS_NODE NOW;
        if (!OS_LOOK(NEW, &NOW) || ((NOW.MODE != WAS->MODE || (OS_IS_ROOT() && (NOW.OWNER != WAS->OWNER || NOW.GROUP != WAS->GROUP))) &&
                                    !OS_COPY_MODE(WAS, NEW))) {
            snprintf(WHY, WHY_MAX, "can't give the new list %s the permissions of %s: %s", NEW, DATA, OS_WHY());
            return false;
        }
    }
    if (!OS_MOVE_OVER_WAITING(NEW, DATA, WAIT)) {
        snprintf(WHY, WHY_MAX, "can't move the new list %s over %s: %s", NEW, DATA, OS_WHY());
        return false;
    }
    if (!FLUSH_FOLDERS(FOLDER, NEW_FOLDER)) {
        snprintf(WHY, WHY_MAX, "can't flush the folder %s to the disk: %s", FOLDER, OS_WHY());
        return false;
    }
    return true;
}

bool KEEP(const char *DATA, const char *KEPT, const char *FOLDER, char *WHY)
{
    if (!OS_LINK(DATA, KEPT) && !(OS_NO_LINKS() && OS_RENAME_OVER(DATA, KEPT))) {
        snprintf(WHY, WHY_MAX, "can't keep the finished day's list %s as %s: %s", DATA, KEPT, OS_WHY());
        return false;
    }
    if (!OS_FLUSH_FOLDER(FOLDER)) {
        snprintf(WHY, WHY_MAX, "can't flush the folder %s to the disk: %s", FOLDER, OS_WHY());
        return false;
    }
    return true;
}

static const char PRUNED_LATER[] = "the next event with --keep removes them";

bool PRUNE(const EVENT_FILES *E, long KEEP, const char *OWN_KEPT, bool DRY)
{
    char FOLDER[OS_PATH_MAX];
    const char *BASE;
    OS_SPLIT(E->DATA, FOLDER, &BASE);
    // The event's own files may be named like kept lists, and are not theirs.
    OS_NODE OWN[4];
    const char *OWN_PATHS[] = {E->NEW, E->ROL, E->LOG, OWN_KEPT};
    for (int I = 0; I < 4; I++)
        if (!OWN_PATHS[I] || !OS_LOOK(OWN_PATHS[I], &OWN[I]))
            OWN[I] = {};
    const long OTHERS_KEPT = OWN_KEPT ? (KEEP > 0 ? KEEP - 1 : 0) : KEEP;
    long LEFT = -1;       // to remove, told by the first listing
    KEPT_ORDER LAST = {}; // the one removed (or named) last: the next is newer
    for (bool FIRST = true;; FIRST = false) {
        OS_FOLDER_LIST *L = OS_FOLDER_OPEN(FOLDER);
        if (!L) {
            SAY("the event is recorded, but the folder %s can't be listed to remove old kept lists: %s; %s", FOLDER, OS_WHY(),
                PRUNED_LATER);
            return false;
        }
        long COUNT = 0;
        KEPT_ORDER OLDEST = {}, AT;
        char NAME[OS_PATH_MAX] = "";
        bool FAILED = false;
        for (const char *N; (N = OS_FOLDER_NEXT(L, &FAILED));) {
            if (!KEPT_NAME_OF(BASE, N, &AT))
                continue;
            char PATH[OS_PATH_MAX];
            OS_NODE NODE;
            if (snprintf(PATH, sizeof PATH, "%s/%s", FOLDER, N) >= (int)sizeof PATH || !OS_LOOK(PATH, &NODE) || NODE.LINK ||
                NODE.KIND != OS_REGULAR || OS_SAME_NODE(&NODE, &OWN[0]) || OS_SAME_NODE(&NODE, &OWN[1]) || OS_SAME_NODE(&NODE, &OWN[2]) ||
                OS_SAME_NODE(&NODE, &OWN[3]))
                continue; // only the plain files the recorder keeps, and not this event's
            if (!FIRST && !KEPT_BEFORE(&LAST, &AT))
                continue;
            if (COUNT++ == 0 || KEPT_BEFORE(&AT, &OLDEST)) {
                OLDEST = AT;
                snprintf(NAME, sizeof NAME, "%s", PATH);
            }
        }
        OS_FOLDER_CLOSE(L);
        if (FAILED) {
            SAY("the event is recorded, but the folder %s can't be listed to remove old kept lists: %s; %s", FOLDER, OS_WHY(),
                PRUNED_LATER);
            return false;
        }
        if (FIRST)
            LEFT = COUNT - OTHERS_KEPT;
        if (LEFT <= 0 || COUNT == 0)
            return true;
        if (DRY) {
            if (printf("--keep %ld would remove %s\n", KEEP, NAME) < 0)
                return false;
        } else if (!OS_REMOVE_NAME(NAME)) {
            SAY("the event is recorded, but the old kept list %s can't be removed: %s; %s", NAME, OS_WHY(), PRUNED_LATER);
            return false;
        }
        LAST = OLDEST;
        LEFT--;
    }
}

const char *DAY_OF(int32_t STAMP, char OUT[32])
{
    (void)KEPT_DAY(STAMP, OUT);
    return OUT;
}
