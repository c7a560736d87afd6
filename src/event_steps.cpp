#include "event_steps.h"

#include "file_access.h"
#include "kept.h"

#include <algorithm>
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

bool OWN_PATH(const EVENT_FILES *E, int WHICH, char OUT[OS_PATH_MAX])
{
    const char *OF[] = {E->DATA, E->NEW, E->ROL, E->LOG};
    if (WHICH < OLD_LOCK_OF_DATA)
        return HIDDEN_BESIDE(OUT, OF[WHICH - LOCK_OF_DATA], ".lock");
    if (WHICH < OWN_NOTE)
        return JOIN(OUT, OF[WHICH - OLD_LOCK_OF_DATA], ".lock");
    if (WHICH == OWN_NOTE)
        return HIDDEN_BESIDE(OUT, E->DATA, ".note");
    if (WHICH == OLD_NOTE_NAME)
        return JOIN(OUT, E->DATA, ".note");
    if (WHICH == NOTE_BESIDE_NEW_NAME)
        return NOTE_BESIDE_NEW(E, OUT);
    if (WHICH == OWNER_NAME)
        return HIDDEN_BESIDE(OUT, E->ROL, ".owner");
    return JOIN(OUT, E->DATA, SCRIPT_NOTES[WHICH - SCRIPT_NOTE_NAME]);
}

char *SHELF_NEXT(PATH_SHELF *S)
{
    return S->CAP - S->USED >= OS_PATH_MAX ? S->ROOM + S->USED : NULL;
}

const char *SHELF_KEEP(PATH_SHELF *S)
{
    char *PATH = S->ROOM + S->USED;
    S->USED += strlen(PATH) + 1;
    return PATH;
}

void FILES_IN(EVENT_FILES *E, char *ROOM)
{
    E->SHELF = {ROOM, FILES_ROOM, 0};
    E->DATA = E->FOLDER = E->NEW = E->NEW_FOLDER = E->ROL = E->LOG = E->NOTE = E->OLD_NOTE = "";
}

bool KEEP_PATH(EVENT_FILES *E, const char *PATH, const char **TO)
{
    char *AT = SHELF_NEXT(&E->SHELF);
    if (!AT || snprintf(AT, OS_PATH_MAX, "%s", PATH) >= OS_PATH_MAX)
        return false;
    *TO = SHELF_KEEP(&E->SHELF);
    return true;
}

// Which of D, N, R and L the own name WHICH stands beside.
static int BESIDE(int WHICH)
{
    if (WHICH < OWN_NOTE)
        return WHICH % 4;
    return WHICH == NOTE_BESIDE_NEW_NAME ? 1 : WHICH == OWNER_NAME ? 2 : 0;
}

void LIST_OWN_NAMES(EVENT_FILES *E)
{
    static char ROOM[SHELF_SPACE(2 * OWN_NAMES)];
    PATH_SHELF SHELF = {ROOM, sizeof ROOM, 0};
    const char *FOLDERS[OWN_NAMES], *BASES[OWN_NAMES];
    bool DONE[OWN_NAMES] = {};
    for (int I = 0; I < OWN_NAMES; I++) {
        E->LISTED[I] = OS_LISTED_UNTOLD;
        // Too long, and refused; or in a folder of many names, each looked at.
        if (!E->FEW_NAMES[BESIDE(I)] || !OWN_PATH(E, I, SHELF_NEXT(&SHELF))) {
            DONE[I] = true;
            continue;
        }
        const char *PATH = SHELF_KEEP(&SHELF);
        OS_SPLIT(PATH, SHELF_NEXT(&SHELF), &BASES[I]);
        FOLDERS[I] = SHELF_KEEP(&SHELF);
    }
    // The names of one folder in one listing: most often all of them.
    for (int I = 0; I < OWN_NAMES; I++) {
        if (DONE[I])
            continue;
        const char *NAMES[OWN_NAMES];
        int WHICH[OWN_NAMES], COUNT = 0;
        for (int J = I; J < OWN_NAMES; J++)
            if (!DONE[J] && strcmp(FOLDERS[J], FOLDERS[I]) == 0) {
                NAMES[COUNT] = BASES[J];
                WHICH[COUNT++] = J;
                DONE[J] = true;
            }
        OS_LISTED FOUND[OWN_NAMES];
        (void)OS_LIST_NAMES(FOLDERS[I], NAMES, COUNT, FOUND); // untold, when it can't be listed
        for (int K = 0; K < COUNT; K++)
            E->LISTED[WHICH[K]] = FOUND[K];
    }
}

bool NOTE_BESIDE_NEW(const EVENT_FILES *E, char OUT[OS_PATH_MAX])
{
    return HIDDEN_BESIDE(OUT, E->NEW, ".note");
}

bool REMOVE_NOTE(const EVENT_FILES *E)
{
    char BESIDE[OS_PATH_MAX];
    return (!NOTE_BESIDE_NEW(E, BESIDE) || OS_REMOVE(BESIDE)) && OS_REMOVE(E->NOTE);
}

bool CONTENT_SUM(const char *PATH, uint64_t *SIZE, uint64_t *SUM)
{
    static unsigned char BUF[65536];
    OS_OPEN_RESULT HOW;
    bool PLAIN;
    FILE *F = OS_OPEN_PLAIN(PATH, &HOW, &PLAIN);
    if (!F)
        return false;
    // BUF is the buffer: reads go straight into it.
    (void)setvbuf(F, NULL, _IONBF, 0);
    uint64_t H = 14695981039346656037u;
    *SIZE = 0;
    size_t N;
    do {
        N = fread(BUF, 1, sizeof BUF, F);
        *SIZE += N;
        for (size_t I = 0; I < N; I++)
            H = (H ^ BUF[I]) * 1099511628211u;
    } while (N == sizeof BUF); // less: the end, or a failure that ferror tells
    *SUM = H;
    bool OK = !ferror(F);
    return OS_CLOSE_IN(F) && OK;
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

bool MOVE_OVER(const char *NEW, const char *DATA, const OS_NODE *WAS, const char *FOLDER, const char *NEW_FOLDER, bool ROOT, long WAIT,
               char *WHY)
{
    if (WAS->KIND == OS_REGULAR) {
        OS_NODE NOW;
        if (!OS_LOOK(NEW, &NOW) ||
            ((NOW.MODE != WAS->MODE || (ROOT && (NOW.OWNER != WAS->OWNER || NOW.GROUP != WAS->GROUP))) && !OS_COPY_MODE(WAS, NEW))) {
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

// The oldest kept lists found by one listing, at most this many at a time:
// a heap with the newest of them on top.
enum { PRUNE_AT_ONCE = 4096 };
static KEPT_ORDER OLDEST[PRUNE_AT_ONCE];

static bool NEWER(const KEPT_ORDER &A, const KEPT_ORDER &B)
{
    return KEPT_BEFORE(&A, &B);
}

// One listing of FOLDER: the kept lists of BASE there (plain files, none of
// OWN), newer than AFTER when given: *COUNT of them, and the CAP oldest in
// OLDEST, *IN of them, oldest first.
static bool LIST_KEPT(const char *FOLDER, const char *BASE, const OS_NODE OWN[4], const KEPT_ORDER *AFTER, long CAP, long *COUNT, long *IN)
{
    OS_FOLDER_LIST *L = OS_FOLDER_OPEN(FOLDER);
    if (!L)
        return false;
    *COUNT = *IN = 0;
    KEPT_ORDER AT;
    bool FAILED = false;
    for (const char *N; (N = OS_FOLDER_NEXT(L, &FAILED));) {
        if (!KEPT_NAME_OF(BASE, N, &AT) || (AFTER && !KEPT_BEFORE(AFTER, &AT)))
            continue;
        char PATH[OS_PATH_MAX];
        OS_NODE NODE;
        if (snprintf(PATH, sizeof PATH, "%s/%s", FOLDER, N) >= (int)sizeof PATH || !OS_LOOK(PATH, &NODE) || NODE.LINK ||
            NODE.KIND != OS_REGULAR || OS_SAME_NODE(&NODE, &OWN[0]) || OS_SAME_NODE(&NODE, &OWN[1]) || OS_SAME_NODE(&NODE, &OWN[2]) ||
            OS_SAME_NODE(&NODE, &OWN[3]))
            continue; // only the plain files the recorder keeps, and not this event's
        ++*COUNT;
        if (*IN < CAP) {
            OLDEST[(*IN)++] = AT;
            std::push_heap(OLDEST, OLDEST + *IN, NEWER);
        } else if (CAP > 0 && KEPT_BEFORE(&AT, &OLDEST[0])) {
            std::pop_heap(OLDEST, OLDEST + CAP, NEWER);
            OLDEST[CAP - 1] = AT;
            std::push_heap(OLDEST, OLDEST + CAP, NEWER);
        }
    }
    OS_FOLDER_CLOSE(L);
    std::sort_heap(OLDEST, OLDEST + *IN, NEWER);
    return !FAILED;
}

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
    // A dry run has recorded nothing, and changes nothing.
    const char *RECORDED = DRY ? "" : "the event is recorded, but ", *LATER = DRY ? UNTOUCHED : PRUNED_LATER;
    // One listing counts them; each next finds the oldest to remove, as many
    // as fit at once, so that a folder of thousands is listed twice.
    long COUNT = 0, IN = 0;
    if (!LIST_KEPT(FOLDER, BASE, OWN, NULL, 0, &COUNT, &IN)) {
        SAY("%sthe folder %s can't be listed to remove old kept lists: %s; %s", RECORDED, FOLDER, OS_WHY(), LATER);
        return false;
    }
    KEPT_ORDER LAST = {};
    for (long LEFT = COUNT - OTHERS_KEPT; LEFT > 0; LEFT -= IN) {
        long ALL;
        if (!LIST_KEPT(FOLDER, BASE, OWN, COUNT - OTHERS_KEPT == LEFT ? NULL : &LAST,
                       LEFT < (long)PRUNE_AT_ONCE ? LEFT : (long)PRUNE_AT_ONCE, &ALL, &IN)) {
            SAY("%sthe folder %s can't be listed to remove old kept lists: %s; %s", RECORDED, FOLDER, OS_WHY(), LATER);
            return false;
        }
        if (IN == 0)
            return true; // removed meanwhile
        for (long I = 0; I < IN; I++) {
            char NAME[OS_PATH_MAX], PATH[OS_PATH_MAX];
            if (!KEPT_NAME(BASE, &OLDEST[I], NAME, sizeof NAME) || snprintf(PATH, sizeof PATH, "%s/%s", FOLDER, NAME) >= (int)sizeof PATH)
                continue; // listed, so it fits
            if (DRY) {
                if (printf("--keep %ld would remove %s\n", KEEP, PATH) < 0) {
                    SAY("can't write to stdout; %s", UNTOUCHED);
                    return false;
                }
            } else if (!OS_REMOVE(PATH)) {
                SAY("%sthe old kept list %s can't be removed: %s; %s", RECORDED, PATH, OS_WHY(), LATER);
                return false;
            }
        }
        LAST = OLDEST[IN - 1];
    }
    return true;
}

const char *DAY_OF(int32_t STAMP, char OUT[32])
{
    (void)KEPT_DAY(STAMP, OUT);
    return OUT;
}
