#include "heal.h"

#include "day_stamp.h"
#include "file_access.h"
#include "kept.h"
#include "lock.h"
#include "same_file.h"

#include <cstdio>
#include <cstring>

static OS_EARLIER EARLIER_OF(const NOTE *N)
{
    OS_EARLIER WAS = {};
    WAS.THERE = N->WAS_THERE;
    WAS.N = N->WAS_N;
    memcpy(WAS.BYTES, N->WAS, N->WAS_N);
    return WAS;
}

// A path of the note made whole: one relative to the note's FOLDER (a note
// of today's version) is taken from there, wherever the folder is now.
static bool FROM_NOTE(const char *FOLDER, char PATH[OS_PATH_MAX])
{
    if (OS_IS_ABSOLUTE(PATH))
        return true;
    char WHOLE[OS_PATH_MAX];
    if (snprintf(WHOLE, sizeof WHOLE, "%s/%s", FOLDER, PATH) >= (int)sizeof WHOLE)
        return false;
    memcpy(PATH, WHOLE, sizeof WHOLE);
    return true;
}

// Whether the note's paths name this event's files, however spelt, and a
// kept name of its list beside it: a note copied or moved from elsewhere, or
// planted, names others, and acting on it would change them. WHAT names the
// first that doesn't.
static bool NAMES_THIS_EVENT(const NOTE *N, const EVENT_FILES *E, const char **WHAT)
{
    static OS_FILE_ID A, B;
    static char ROOM_A[OS_PATH_MAX], ROOM_B[OS_PATH_MAX];
    const char *MINE[] = {E->DATA, E->NEW, E->ROL}, *NOTED[] = {N->DATA, N->NEW, N->ROL};
    const char *NAMES[] = {"list", "new list", "rollover file"};
    for (int I = 0; I < 3; I++) {
        OS_IDENTIFY(MINE[I], &A, ROOM_A);
        OS_IDENTIFY(NOTED[I], &B, ROOM_B);
        if (!SAME_FILE(&A, &B)) {
            *WHAT = NAMES[I];
            return false;
        }
    }
    char FOLDER[OS_PATH_MAX], KEPT_FOLDER[OS_PATH_MAX];
    const char *BASE, *KEPT_BASE;
    OS_SPLIT(E->DATA, FOLDER, &BASE);
    OS_SPLIT(N->KEPT, KEPT_FOLDER, &KEPT_BASE);
    KEPT_ORDER AT;
    OS_NODE HERE, THERE_NOW;
    *WHAT = "kept list";
    return KEPT_NAME_OF(BASE, KEPT_BASE, &AT) && OS_LOOK(FOLDER, &HERE) && OS_LOOK(KEPT_FOLDER, &THERE_NOW) &&
           OS_SAME_NODE(&HERE, &THERE_NOW);
}

// Whether the plain file at PATH (NODE) is the new list the note's run made:
// that very file, or a copy of it, by its size and its bytes' sum. *OK is
// false when it can't be read.
static bool IS_MADE(const NOTE *N, const char *PATH, const OS_NODE *NODE, bool *OK)
{
    uint64_t SIZE, SUM;
    if (NODE->KIND != OS_REGULAR || NODE->LINK || NODE->SIZE != N->MADE_SIZE)
        return false;
    if (!CONTENT_SUM(PATH, &SIZE, &SUM)) {
        *OK = false;
        return false;
    }
    return SIZE == N->MADE_SIZE && SUM == N->MADE_SUM;
}

// Whether two plain files hold the same bytes: the list and the kept list,
// copied as two files where no hard link was kept.
static bool SAME_BYTES(const char *A, const OS_NODE *NODE_A, const char *B, const OS_NODE *NODE_B, bool *OK)
{
    uint64_t SIZE_A, SUM_A, SIZE_B, SUM_B;
    if (NODE_A->KIND != OS_REGULAR || NODE_B->KIND != OS_REGULAR || NODE_A->SIZE != NODE_B->SIZE)
        return false;
    if (!CONTENT_SUM(A, &SIZE_A, &SUM_A) || !CONTENT_SUM(B, &SIZE_B, &SUM_B)) {
        *OK = false;
        return false;
    }
    return SIZE_A == SIZE_B && SUM_A == SUM_B;
}

HEALING PLAN_HEAL(const char *PATH, const EVENT_FILES *E, NOTE *N, OS_NODE *KEPT, bool *HAS_DATA, const char *AFTER)
{
    static char TEXT[NOTE_MAX];
    static const char WHAT_TO_DO[] = "if no event of this list was cut off, remove the note";
    OS_OPEN_RESULT HOW;
    bool PLAIN = true;
    size_t LEN = 0;
    if (!OS_READ_PLAIN(PATH, TEXT, sizeof TEXT, &LEN, &HOW, &PLAIN)) {
        if (HOW == OS_MISSING)
            return HEAL_NONE;
        if (!PLAIN)
            SAY("the note %s is not a plain file (a link, a FIFO, a device or a folder), and is never read: %s; %s", PATH, WHAT_TO_DO,
                AFTER);
        else if (LEN == sizeof TEXT)
            SAY("the note %s is longer than any note, and is not one of this recorder's: %s; %s", PATH, WHAT_TO_DO, AFTER);
        else
            SAY("can't read the note %s of an earlier event: %s; %s", PATH, OS_WHY(), AFTER);
        return HEAL_FAILED;
    }
    if (!NOTE_PARSE(TEXT, LEN, N)) {
        if (NOTE_CUT_SHORT(TEXT, LEN))
            return HEAL_CUT_SHORT;
        SAY("the note %s is not a note of this recorder's: %s; %s", PATH, WHAT_TO_DO, AFTER);
        return HEAL_FAILED;
    }
    char FOLDER[OS_PATH_MAX];
    const char *BASE, *WHAT = "list";
    OS_SPLIT(PATH, FOLDER, &BASE);
    if (!FROM_NOTE(FOLDER, N->DATA) || !FROM_NOTE(FOLDER, N->NEW) || !FROM_NOTE(FOLDER, N->ROL) || !FROM_NOTE(FOLDER, N->KEPT) ||
        !NAMES_THIS_EVENT(N, E, &WHAT)) {
        SAY("the note %s of an earlier event names another %s than this event's (was the folder copied or moved, or is the note "
            "another job's?): %s; %s",
            PATH, WHAT, WHAT_TO_DO, AFTER);
        return HEAL_FAILED;
    }
    OS_NODE DATA, NEW;
    bool OK = true;
    if (!THERE(N->KEPT, KEPT, &OK)) {
        if (OK)
            return HEAL_UNDO;
        SAY("can't look at %s: %s; %s", N->KEPT, OS_WHY(), AFTER);
        return HEAL_FAILED;
    }
    // The run ended with its new day: the event goes on from the keep.
    *HAS_DATA = THERE(N->DATA, &DATA, &OK);
    bool HAS_NEW = THERE(N->NEW, &NEW, &OK) && NEW.KIND == OS_REGULAR;
    if (!OK) {
        SAY("can't look at the files of an earlier event: %s; %s", OS_WHY(), AFTER);
        return HEAL_FAILED;
    }
    if (!N->MADE) // a note of an earlier version
        return *HAS_DATA && !OS_SAME_NODE(&DATA, KEPT) ? HEAL_DONE : HAS_NEW ? HEAL_MOVE : HEAL_PUT_BACK;
    // The note tells what the run made: the move is finished only with that
    // file (or its copy, in a folder copied since), and a list that is
    // neither the kept one nor the new one was edited by hand meanwhile.
    const bool IS_KEPT = *HAS_DATA && (OS_SAME_NODE(&DATA, KEPT) || SAME_BYTES(N->DATA, &DATA, N->KEPT, KEPT, &OK));
    // By the bytes, not the identity: a file made since (a folder copied
    // or restored) may be given the inode number the new list had.
    const bool WAS_MOVED = *HAS_DATA && !IS_KEPT && IS_MADE(N, N->DATA, &DATA, &OK);
    const bool NEW_IS_MADE = HAS_NEW && IS_MADE(N, N->NEW, &NEW, &OK);
    if (!OK) {
        SAY("can't read the files of an earlier event: %s; %s", OS_WHY(), AFTER);
        return HEAL_FAILED;
    }
    if (*HAS_DATA && !IS_KEPT)
        return WAS_MOVED || !NEW_IS_MADE ? HEAL_DONE : HEAL_KEEP_EDIT;
    return NEW_IS_MADE ? HEAL_MOVE : HAS_NEW ? HEAL_NOT_ITS_NEW : HEAL_PUT_BACK;
}

// Finishes or undoes the event whose note is at PATH.
static bool HEAL(const char *PATH, const EVENT_FILES *E, long WAIT, const char *AFTER)
{
    static NOTE N;
    OS_NODE KEPT;
    bool HAS_DATA = false;
    const HEALING H = PLAN_HEAL(PATH, E, &N, &KEPT, &HAS_DATA, AFTER);
    if (H == HEAL_FAILED)
        return false;
    if (H == HEAL_NONE)
        return true;
    char FOLDER[OS_PATH_MAX], NEW_FOLDER[OS_PATH_MAX];
    const char *BASE;
    OS_SPLIT(N.DATA, FOLDER, &BASE);
    OS_SPLIT(N.NEW, NEW_FOLDER, &BASE);
    OS_EARLIER WAS = EARLIER_OF(&N);
    if (H == HEAL_KEEP_EDIT) {
        // The edit is kept as a list of the finished day, under the next
        // free name, and the new day goes on as the event left it.
        static char EDIT[OS_PATH_MAX], WHY[WHY_MAX];
        if (!FREE_KEPT_NAME(N.DATA, STAMP_FROM_BYTES(N.WAS), EDIT)) {
            SAY("can't find a free name to keep %s, edited by hand, under: %s; %s", N.DATA, OS_WHY(), AFTER);
            return false;
        }
        if (!KEEP(N.DATA, EDIT, FOLDER, WHY) || !MOVE_OVER(N.NEW, N.DATA, &KEPT, FOLDER, NEW_FOLDER, E->ROOT, WAIT, WHY)) {
            SAY("%s, finishing an earlier event; %s", WHY, AFTER);
            return false;
        }
        SAY("the list %s was edited by hand while an earlier event was pending: the edit is kept as %s, and that event is finished", N.DATA,
            EDIT);
    } else if (H == HEAL_MOVE) {
        static char WHY[WHY_MAX];
        if (!MOVE_OVER(N.NEW, N.DATA, &KEPT, FOLDER, NEW_FOLDER, E->ROOT, WAIT, WHY)) {
            SAY("%s, finishing an earlier event; %s", WHY, AFTER);
            return false;
        }
    } else if (H == HEAL_PUT_BACK || H == HEAL_NOT_ITS_NEW) {
        // The new list is gone: the day is put back as it was.
        bool BACK = HAS_DATA ? OS_REMOVE(N.KEPT) : OS_RENAME_OVER(N.KEPT, N.DATA);
        if (!BACK || !OS_FLUSH_FOLDER(FOLDER) || !OS_PUT_BACK(N.ROL, &WAS)) {
            SAY("can't undo an earlier event whose new list %s is gone: %s; %s", N.NEW, OS_WHY(), AFTER);
            return false;
        }
        if (H == HEAL_NOT_ITS_NEW)
            SAY("the new list %s is not the one an earlier event wrote (was it replaced or edited since?): that event is undone, "
                "and its entry is not in the list",
                N.NEW);
    } else if (H == HEAL_UNDO) {
        // The run may not have ended: the stamp goes back to the note's,
        // and the new list, whole or not, goes.
        if (!OS_PUT_BACK(N.ROL, &WAS) || !OS_REMOVE(N.NEW)) {
            SAY("can't undo an earlier event that was cut off: %s; %s", OS_WHY(), AFTER);
            return false;
        }
    }
    // A note cut short was never acted on, and had no second name yet.
    char BESIDE[OS_PATH_MAX];
    OS_NODE NOTE_NODE, BESIDE_NODE;
    if (H != HEAL_CUT_SHORT && HIDDEN_BESIDE(BESIDE, N.NEW, ".note")) {
        if (!OS_LOOK(PATH, &NOTE_NODE) || !OS_LOOK(BESIDE, &BESIDE_NODE)) {
            SAY("can't look at the note %s of an earlier event: %s; %s", BESIDE, OS_WHY(), AFTER);
            return false;
        }
        if (OS_SAME_NODE(&NOTE_NODE, &BESIDE_NODE) && !OS_REMOVE(BESIDE)) {
            SAY("can't remove the note %s of an earlier event: %s; %s", BESIDE, OS_WHY(), AFTER);
            return false;
        }
    }
    if (!OS_REMOVE(PATH)) {
        SAY("can't remove the note %s of an earlier event: %s; %s", PATH, OS_WHY(), AFTER);
        return false;
    }
    return true;
}

// Takes the lock at PATH unless this event holds it already (MINE), without
// waiting: an event that holds it waits for this one's lock on the new list.
static bool LOCK_TOO(const char *PATH, const char *const *MINE, int COUNT, bool FILE_ITSELF, const char *LIST, const char *AFTER)
{
    for (int I = 0; I < COUNT; I++)
        if (OS_SAME_PATH(PATH, MINE[I]))
            return true;
    const OS_LOCK_RESULT R = FILE_ITSELF ? OS_TAKE_LOCK_FILE(PATH, 0) : OS_TAKE_LOCK(PATH, 0);
    if (R == OS_LOCKED)
        return true;
    if (R == OS_LOCK_BUSY)
        SAY("an earlier event of the list %s, whose job names this event's new list too, was cut off, and the lock %s is held: "
            "an event of that list, waiting now, finishes it first; %s",
            LIST, PATH, AFTER);
    else
        SAY("can't lock %s: %s; %s", PATH, OS_WHY(), AFTER);
    return false;
}

// An event of another list whose job names this event's new list too (the
// example's list.new), cut off while its note was there: the note's second
// name beside the new list tells it, and it is finished or undone first, with
// that list's locks, so that this event never writes over its new list. A
// second name whose note is gone was left by a cut while the two were
// removed, and goes.
static bool HEAL_SHARER(const EVENT_FILES *E, long WAIT, const char *AFTER)
{
    static char TEXT[NOTE_MAX];
    static NOTE N;
    static EVENT_FILES OTHER;
    static char OTHER_FILES[FILES_ROOM];
    char BESIDE[OS_PATH_MAX], FOLDER[OS_PATH_MAX], TOLD[OS_PATH_MAX];
    const char *BASE;
    size_t LEN = 0;
    OS_OPEN_RESULT HOW;
    bool PLAIN = true;
    if (!HIDDEN_BESIDE(BESIDE, E->NEW, ".note")) {
        SAY("the note beside %s: a path too long; %s", E->NEW, AFTER);
        return false;
    }
    // The listing made once the locks were held: an event that writes one
    // holds the new list's lock, as this one does.
    if (E->LISTED[NOTE_BESIDE_NEW_NAME] == OS_LISTED_NOTHING)
        return true;
    const bool READ = OS_READ_PLAIN(BESIDE, TEXT, sizeof TEXT, &LEN, &HOW, &PLAIN);
    if (!READ && HOW == OS_MISSING)
        return true;
    if (!READ && PLAIN && LEN < sizeof TEXT) {
        SAY("can't read the note %s of an earlier event: %s; %s", BESIDE, OS_WHY(), AFTER);
        return false;
    }
    // Not a plain file, too long, cut short or no note: told, or removed
    // when cut short, as the note itself is.
    if (!READ || !NOTE_PARSE(TEXT, LEN, &N))
        return HEAL(BESIDE, E, WAIT, AFTER);
    // The note names the files in its folder (the list's) or below from
    // there, the new list among them: that folder is the new list's, less
    // the folders the note names it under.
    OS_SPLIT(BESIDE, FOLDER, &BASE);
    if (!OS_IS_ABSOLUTE(N.NEW))
        for (const char *AT = N.NEW; (AT = strpbrk(AT, "/\\")) != NULL; AT++) {
            char UP[OS_PATH_MAX];
            const char *LAST;
            OS_SPLIT(FOLDER, UP, &LAST);
            memcpy(FOLDER, UP, sizeof UP);
        }
    OS_FILE_ID A, B;
    char ROOM_A[OS_PATH_MAX], ROOM_B[OS_PATH_MAX];
    OTHER = {};
    FILES_IN(&OTHER, OTHER_FILES);
    OTHER.ROOT = E->ROOT;
    if (!FROM_NOTE(FOLDER, N.DATA) || !FROM_NOTE(FOLDER, N.NEW) || !FROM_NOTE(FOLDER, N.ROL) || !HIDDEN_BESIDE(TOLD, N.DATA, ".note") ||
        !KEEP_PATH(&OTHER, TOLD, &OTHER.NOTE)) {
        SAY("the note %s of an earlier event: a path too long; %s", BESIDE, AFTER);
        return false;
    }
    OS_IDENTIFY(N.NEW, &A, ROOM_A);
    OS_IDENTIFY(E->NEW, &B, ROOM_B);
    if (!SAME_FILE(&A, &B)) {
        SAY("the note %s of an earlier event names another new list than this event's: if no event of a list whose new list is %s "
            "was cut off, remove the note; %s",
            BESIDE, E->NEW, AFTER);
        return false;
    }
    OS_IDENTIFY(N.DATA, &A, ROOM_A);
    OS_IDENTIFY(E->DATA, &B, ROOM_B);
    OS_NODE NOTE_NODE, BESIDE_NODE;
    if (!OS_LOOK(OTHER.NOTE, &NOTE_NODE) || !OS_LOOK(BESIDE, &BESIDE_NODE)) {
        SAY("can't look at the note %s of an earlier event: %s; %s", OTHER.NOTE, OS_WHY(), AFTER);
        return false;
    }
    if (SAME_FILE(&A, &B) || !OS_SAME_NODE(&NOTE_NODE, &BESIDE_NODE)) {
        // This list's own (healed by now), or a name whose note is gone.
        if (OS_REMOVE(BESIDE))
            return true;
        SAY("can't remove %s, left by an earlier event: %s; %s", BESIDE, OS_WHY(), AFTER);
        return false;
    }
    OS_SPLIT(N.DATA, TOLD, &BASE);
    if (!KEEP_PATH(&OTHER, N.DATA, &OTHER.DATA) || !KEEP_PATH(&OTHER, TOLD, &OTHER.FOLDER) || !KEEP_PATH(&OTHER, E->NEW, &OTHER.NEW) ||
        !KEEP_PATH(&OTHER, E->NEW_FOLDER, &OTHER.NEW_FOLDER) || !KEEP_PATH(&OTHER, N.ROL, &OTHER.ROL)) {
        SAY("the note %s of an earlier event: a path too long; %s", BESIDE, AFTER);
        return false;
    }
    OTHER.NEW_AS_GIVEN = OTHER.NEW;
    OTHER.ROL_AS_GIVEN = OTHER.ROL;
    OTHER.LOG_AS_GIVEN = "";
    char LOCKS[2][OS_PATH_MAX], MINE[4][OS_PATH_MAX];
    const char *OF[] = {E->DATA, E->NEW, E->ROL, E->LOG}, *HELD[4];
    for (int I = 0; I < 4; I++) {
        HELD[I] = MINE[I];
        if (!HIDDEN_BESIDE(MINE[I], OF[I], ".lock"))
            MINE[I][0] = '\0';
    }
    if (!HIDDEN_BESIDE(LOCKS[0], OTHER.DATA, ".lock") || !HIDDEN_BESIDE(LOCKS[1], OTHER.ROL, ".lock")) {
        SAY("the locks of %s: a path too long; %s", OTHER.DATA, AFTER);
        return false;
    }
    return LOCK_TOO(LOCKS[0], HELD, 4, false, OTHER.DATA, AFTER) && LOCK_TOO(LOCKS[1], HELD, 4, false, OTHER.DATA, AFTER) &&
           LOCK_TOO(OTHER.DATA, HELD, 0, true, OTHER.DATA, AFTER) && HEAL(OTHER.NOTE, &OTHER, WAIT, AFTER);
}

// Finishes the notes that the calling scripts of earlier versions leave:
// D.ran once rollover had ended well, D.pending before, each a copy of the
// rollover file as it was. Their new list is whole when the note is D.ran or
// the stamp stored differs from the note's.
static bool HEAL_SCRIPT_NOTE(const EVENT_FILES *E, const char *MARK, bool RAN, long WAIT, const char *AFTER)
{
    // Only the first four bytes count, as the scripts compared them: the
    // files may be longer.
    int32_t STAMP;
    OS_EARLIER WAS, NOW;
    if (READ_STAMP(MARK, &STAMP, &WAS) == STAMP_READ_FAILED) {
        SAY("can't read the note %s of an earlier event: %s; %s", MARK, OS_WHY(), AFTER);
        return false;
    }
    if (!WAS.THERE)
        return true;
    if (READ_STAMP(E->ROL, &STAMP, &NOW) == STAMP_READ_FAILED) {
        SAY("can't read the rollover file %s: %s; %s", E->ROL, OS_WHY(), AFTER);
        return false;
    }
    bool STORED = WAS.N != NOW.N || memcmp(WAS.BYTES, NOW.BYTES, WAS.N) != 0;
    const bool KEEPS = STORED && WAS.N == 4;
    OS_NODE NEW, DATA;
    bool OK = true;
    bool HAS_NEW = THERE(E->NEW, &NEW, &OK) && NEW.KIND == OS_REGULAR;
    bool HAS_DATA = THERE(E->DATA, &DATA, &OK) && DATA.KIND == OS_REGULAR;
    if (!OK) {
        SAY("can't look at the files of an earlier event: %s; %s", OS_WHY(), AFTER);
        return false;
    }
    if (!RAN && !STORED) {
        if (!OS_REMOVE(E->NEW)) {
            SAY("can't remove the new list %s of an earlier event: %s; %s", E->NEW, OS_WHY(), AFTER);
            return false;
        }
    } else if (HAS_NEW) {
        char KEPT[OS_PATH_MAX];
        static char WHY[WHY_MAX];
        if (KEEPS && HAS_DATA && !FREE_KEPT_NAME(E->DATA, STAMP_FROM_BYTES(WAS.BYTES), KEPT)) {
            SAY("can't find a free name to keep the finished day's list %s under: %s; %s", E->DATA, OS_WHY(), AFTER);
            return false;
        }
        if ((KEEPS && HAS_DATA && !KEEP(E->DATA, KEPT, E->FOLDER, WHY)) ||
            !MOVE_OVER(E->NEW, E->DATA, &DATA, E->FOLDER, E->NEW_FOLDER, E->ROOT, WAIT, WHY)) {
            SAY("%s, finishing an earlier event; %s", WHY, AFTER);
            return false;
        }
    }
    if (!OS_REMOVE(MARK)) {
        SAY("can't remove the note %s of an earlier event: %s; %s", MARK, OS_WHY(), AFTER);
        return false;
    }
    return true;
}

bool NOTHING_TO_HEAL(const EVENT_FILES *E)
{
    const int NOTES[] = {OWN_NOTE,
                         OLD_NOTE_NAME,
                         SCRIPT_NOTE_NAME + SCRIPT_RAN,
                         SCRIPT_NOTE_NAME + SCRIPT_PENDING,
                         SCRIPT_NOTE_NAME + SCRIPT_PENDING_NEW,
                         NOTE_BESIDE_NEW_NAME};
    for (int W : NOTES)
        if (E->LISTED[W] != OS_LISTED_NOTHING)
            return false;
    return true;
}

bool HEAL_ALL(const EVENT_FILES *E, long WAIT, const char *AFTER)
{
    // The listing made once the locks were held tells which notes are there:
    // no event adds one meanwhile.
    const bool RAN = E->LISTED[SCRIPT_NOTE_NAME + SCRIPT_RAN] != OS_LISTED_NOTHING,
               PENDING = E->LISTED[SCRIPT_NOTE_NAME + SCRIPT_PENDING] != OS_LISTED_NOTHING,
               PENDING_NEW = E->LISTED[SCRIPT_NOTE_NAME + SCRIPT_PENDING_NEW] != OS_LISTED_NOTHING;
    char MARK[OS_PATH_MAX];
    if ((E->LISTED[OWN_NOTE] != OS_LISTED_NOTHING && !HEAL(E->NOTE, E, WAIT, AFTER)) ||
        (E->LISTED[OLD_NOTE_NAME] != OS_LISTED_NOTHING && !HEAL(E->OLD_NOTE, E, WAIT, AFTER)) ||
        (RAN && (!OWN_PATH(E, SCRIPT_NOTE_NAME + SCRIPT_RAN, MARK) || !HEAL_SCRIPT_NOTE(E, MARK, true, WAIT, AFTER))) ||
        (PENDING && (!OWN_PATH(E, SCRIPT_NOTE_NAME + SCRIPT_PENDING, MARK) || !HEAL_SCRIPT_NOTE(E, MARK, false, WAIT, AFTER))))
        return false;
    if (PENDING_NEW && (!OWN_PATH(E, SCRIPT_NOTE_NAME + SCRIPT_PENDING_NEW, MARK) || !OS_REMOVE(MARK))) {
        SAY("can't remove %s, left by an earlier calling script: %s; %s", MARK, OS_WHY(), AFTER);
        return false;
    }
    return HEAL_SHARER(E, WAIT, AFTER);
}

bool SAY_HEALING(const char *PATH, HEALING H, const NOTE *N, bool HAS_DATA)
{
    switch (H) {
    case HEAL_NONE:
    case HEAL_FAILED:
        return true;
    case HEAL_CUT_SHORT:
        return printf("the note %s, cut short, would be removed\n", PATH) >= 0;
    case HEAL_MOVE:
        return printf("an earlier event cut off would be finished: its new list %s moved over %s\n", N->NEW, N->DATA) >= 0;
    case HEAL_DONE:
        return printf("an earlier event cut off after its move would be finished: its note %s removed\n", PATH) >= 0;
    case HEAL_KEEP_EDIT:
        return printf("an earlier event cut off would be finished: the list %s, edited by hand since, kept under a name of its own, "
                      "its new list %s moved over it\n",
                      N->DATA, N->NEW) >= 0;
    case HEAL_NOT_ITS_NEW:
        return printf("an earlier event would be undone, since %s is not the new list it wrote: %s %s, the stamp in %s put back\n", N->NEW,
                      N->KEPT, HAS_DATA ? "removed" : "made the list again", N->ROL) >= 0;
    case HEAL_PUT_BACK:
        return printf("an earlier event whose new list %s is gone would be undone: %s %s, the stamp in %s put back\n", N->NEW, N->KEPT,
                      HAS_DATA ? "removed" : "made the list again", N->ROL) >= 0;
    case HEAL_UNDO:
        return printf("an earlier event cut off would be undone: the stamp in %s put back, its new list %s removed\n", N->ROL, N->NEW) >= 0;
    }
    return true;
}
