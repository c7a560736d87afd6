// An event, step by step: refuse what would fail half-way, take the locks,
// finish or undo an event that was cut off, run the rebuild, keep the
// finished day's list, move the new list over the list, and flush each step
// to the disk before the next one depends on it. The rooms: the refusals
// (check_paths.cpp), the locks (event_locks.cpp), healing (heal.cpp), the
// steps an event and healing share (event_steps.cpp), the command line
// (record_options.cpp) and --dry-run (dry_run.cpp).
//
// Only an event that starts a new day changes the stored stamp and the list
// in two steps, so only it writes a note first (.D.note): the paths, the
// stamp as it was and the name chosen for the kept list. The finished list
// is kept by a hard link, made only once the run has ended with its new day,
// so the kept name standing there tells the next event that the run was
// whole; without it the event is undone from the note. An event of the same
// day changes nothing before its one rename, and needs no note.
#include "record.h"

#include "check_paths.h"
#include "day_stamp.h"
#include "dry_run.h"
#include "event_locks.h"
#include "event_log.h"
#include "event_steps.h"
#include "file_access.h"
#include "heal.h"
#include "job_file.h"
#include "lock.h"
#include "note.h"
#include "process.h"
#include "record_options.h"
#include "run.h"
#include "stamp_owner.h"

#include <cstdio>
#include <cstring>

static void LAST_LOG_LINE(const EVENT_FILES *E, const char *LOG_WHY, char *OUT, size_t CAP)
{
    static char TEXT[4096];
    size_t N = 0;
    OS_OPEN_RESULT HOW;
    bool PLAIN;
    if (*LOG_WHY) {
        snprintf(OUT, CAP, "its log %s could not be written: %s", E->LOG_AS_GIVEN, LOG_WHY);
        return;
    }
    snprintf(OUT, CAP, "it wrote no log %s", E->LOG_AS_GIVEN);
    if (!OS_READ_PLAIN(E->LOG, TEXT, sizeof TEXT - 1, &N, &HOW, &PLAIN) && N == 0)
        return;
    while (N > 0 && (TEXT[N - 1] == '\n' || TEXT[N - 1] == '\r'))
        N--;
    TEXT[N] = '\0';
    char *LINE = strrchr(TEXT, '\n');
    LINE = LINE ? LINE + 1 : TEXT;
    if (N == 0)
        snprintf(OUT, CAP, "its log %s is empty (the disk may be full)", E->LOG_AS_GIVEN);
    else
        snprintf(OUT, CAP, "its log %s ends \"%s\"", E->LOG_AS_GIVEN, LINE);
}

// The note's name is flushed to the disk with its folder before the run may
// store the stamp: a stamp on the disk without the note would tell the next
// event that the new day had begun, with nothing kept.
static bool WRITE_NOTE(const EVENT_FILES *E, const NOTE *N, bool FLUSH_FOLDER)
{
    static char TEXT[NOTE_MAX];
    size_t LEN = NOTE_FORMAT(N, TEXT);
    FILE *F = LEN ? OS_CREATE_NEW(E->NOTE) : NULL;
    if (!F) {
        SAY("can't create the note %s: %s; %s", E->NOTE, LEN ? OS_WHY() : "a path holds a line end", NOT_RECORDED);
        return false;
    }
    // One write, straight: a buffer of the stream's own would cost an fstat.
    (void)setvbuf(F, NULL, _IONBF, 0);
    bool OK = fwrite(TEXT, 1, LEN, F) == LEN && OS_SYNC(F);
    if (fclose(F) != 0)
        OK = false;
    // Its second name beside the new list (on the same file system, where
    // a rename can move it), where a file system has none, is left out:
    // another list's event can't find it there.
    char BESIDE[OS_PATH_MAX];
    if (OK && NOTE_BESIDE_NEW(E, BESIDE) && !OS_LINK(E->NOTE, BESIDE) && !OS_NO_LINKS())
        OK = false;
    if (OK && FLUSH_FOLDER)
        OK = OS_FLUSH_FOLDER(E->FOLDER);
    if (!OK) {
        SAY("can't write the note %s: %s; %s", E->NOTE, OS_WHY(), NOT_RECORDED);
        (void)REMOVE_NOTE(E); // nothing has used it
    }
    return OK;
}

// What the run made goes into the note, in one write before the keep: the
// next event then finishes the move only with that file, and tells a list
// moved over from one edited by hand meanwhile. Not flushed of its own: the
// line is there whole or not at all, and where a power cut lost it, healing
// goes by the files' identities alone, as for a note of an earlier version,
// which every state a cut leaves is healed by.
static bool TELL_MADE(const EVENT_FILES *E, NOTE *N, char *WHY)
{
    static char LINE[MADE_LINE_MAX], WRITTEN[NOTE_MAX];
    OS_NODE NEW;
    if (!OS_LOOK(E->NEW, &NEW) || NEW.KIND != OS_REGULAR || NEW.LINK || !CONTENT_SUM(E->NEW, &N->MADE_SIZE, &N->MADE_SUM) ||
        N->MADE_SIZE != NEW.SIZE) {
        snprintf(WHY, WHY_MAX, "can't read the new list %s back: %s", E->NEW,
                 NEW.LINK || NEW.KIND != OS_REGULAR ? "it is not a plain file" : OS_WHY());
        return false;
    }
    N->MADE_ID = NEW.ID;
    const size_t LEN = NOTE_FORMAT_MADE(N, LINE), END = NOTE_FORMAT(N, WRITTEN);
    OS_IDENTITY ID;
    bool MADE = false;
    FILE *F = OS_CREATE(E->NOTE, &ID, &MADE, true);
    // Made now, the note was gone: the event is undone with what is there.
    // One write, straight, as the note's first.
    if (F)
        (void)setvbuf(F, NULL, _IONBF, 0);
    bool OK = F && !MADE && fseek(F, (long)END, SEEK_SET) == 0 && fwrite(LINE, 1, LEN, F) == LEN;
    if (F && fclose(F) != 0)
        OK = false;
    if (!OK)
        snprintf(WHY, WHY_MAX, "can't write the note %s: %s", E->NOTE, MADE ? "it was removed meanwhile" : OS_WHY());
    return OK;
}

// --locked: the locks taken and earlier events healed as for an event, then
// the command runs in the caller's FOLDER, and its status is the recorder's.
// Healing may have put another file in the list's place, whose lock is taken
// too.
static int RUN_LOCKED(const OPTIONS *O, const SEEN *SEEN, EVENT_FILES *E, const char *FOLDER)
{
    static const char NOT_RUN[] = "the command was not run";
    OS_NODE HELD, NOW;
    if (!TAKE_LOCKS(E, O->WAIT, NOT_RUN) || !CHECK_PATHS(O->JOB, &SEEN->ID[0], E, true))
        return 1;
    OS_WRITES_NEVER_FOLLOW_LINKS(true);
    bool LOOKED = OS_LOOK(E->DATA, &HELD);
    if (LOOKED && !HEAL_ALL(E, O->WAIT, NOT_RUN))
        return 1;
    if (!LOOKED || !OS_LOOK(E->DATA, &NOW)) {
        SAY("can't look at the list %s: %s; %s", E->DATA, OS_WHY(), NOT_RUN);
        return 1;
    }
    bool SAID = false;
    if (!OS_SAME_NODE(&HELD, &NOW) && !WAIT_FOR_LOCK(E->DATA, true, O->WAIT, OS_MONOTONIC_MS(), &SAID, NOT_RUN))
        return 1;
    int STATUS = 1;
    const char *WHY = "";
    if (!OS_RUN_COMMAND(O->COMMAND, FOLDER, &STATUS, &WHY)) {
        SAY("can't run %s: %s; the list is as it was", O->COMMAND[0], WHY);
        return 127;
    }
    return STATUS;
}

// What an event that stops part way takes back, in this order: the kept
// name it made, its new list, the stamp its run stored, its note. True when
// all of them are back; else the next event heals from the note, or writes
// the new list afresh.
struct TAKEN {
    bool KEPT, NEW, STAMP, NOTE;
};

static bool UNDO(const EVENT_FILES *E, const char *KEPT, const OS_EARLIER *WAS, TAKEN T)
{
    OS_EARLIER BEFORE = *WAS;
    return (!T.KEPT || OS_REMOVE(KEPT)) && (!T.NEW || OS_REMOVE(E->NEW)) && (!T.STAMP || OS_PUT_BACK(E->ROL, &BEFORE)) &&
           (!T.NOTE || REMOVE_NOTE(E));
}

static const char PUT_BACK_LATER[] = "the next event puts the list back as it was";

// Whether PATH is in the list's folder or below: the note names such a
// file from there.
static bool BELOW(const EVENT_FILES *E, const char *PATH)
{
    size_t N = strlen(E->FOLDER);
    return strncmp(PATH, E->FOLDER, N) == 0 && (PATH[N] == '/' || PATH[N] == '\\');
}

// PATH as the note names it: from the note's folder (the list's) when it is
// there or below, so that a folder copied, moved or restored elsewhere heals
// its own files; else, or when the new list is not there (ALL_WHOLE), whole,
// so that the note's second name beside the new list reads the same.
static void BESIDE_NOTE(const EVENT_FILES *E, const char *PATH, bool ALL_WHOLE, char OUT[OS_PATH_MAX])
{
    snprintf(OUT, OS_PATH_MAX, "%s", !ALL_WHOLE && BELOW(E, PATH) ? PATH + strlen(E->FOLDER) + 1 : PATH);
}

// The note of a new day's event, whose kept name (KEPT) is chosen now and
// written before the run, so that the next event can finish or undo it.
static bool NOTE_EVENT(const EVENT_FILES *E, const OS_EARLIER *WAS, int32_t CURR, int32_t PREV, NOTE *N, char KEPT[OS_PATH_MAX])
{
    *N = {};
    const bool WHOLE = !BELOW(E, E->NEW);
    BESIDE_NOTE(E, E->DATA, WHOLE, N->DATA);
    BESIDE_NOTE(E, E->NEW, WHOLE, N->NEW);
    BESIDE_NOTE(E, E->ROL, WHOLE, N->ROL);
    N->WAS_THERE = WAS->THERE;
    N->WAS_N = WAS->N;
    memcpy(N->WAS, WAS->BYTES, WAS->N);
    N->CURR = CURR;
    if (!FREE_KEPT_NAME(E->DATA, PREV, KEPT)) {
        SAY("can't find a free name to keep the finished day's list %s under: %s; %s", E->DATA, OS_WHY(), NOT_RECORDED);
        return false;
    }
    BESIDE_NOTE(E, KEPT, WHOLE, N->KEPT);
    // The run flushes the new list's folder after writing it and before it
    // stores the stamp: when that is the note's folder, the note's name is on
    // the disk by then without a flush of its own.
    return WRITE_NOTE(E, N, strcmp(E->FOLDER, E->NEW_FOLDER) != 0);
}

// The move of a same day's event failed: a new list still there was not
// moved, so the list is as it was and the new list goes; one gone was moved
// over it. A stamp the run stored (STAMPED: the first event, or a new day
// with no list to keep) goes back too, so that the next event finds the day
// as it was.
static void SAY_MOVE_FAILED(const EVENT_FILES *E, const OS_EARLIER *WAS, bool STAMPED, const char *WHY)
{
    OS_NODE LEFT;
    bool LOOKED = true;
    const bool MOVED = !THERE(E->NEW, &LEFT, &LOOKED);
    SAY("%s; %s", WHY,
        !LOOKED ? "the event may not be recorded"
        : MOVED ? "the event is in the list, but may not be on the disk yet"
        : UNDO(E, NULL, WAS, {false, true, STAMPED, false})
            ? NOT_RECORDED
            : "the event is not recorded and the list is as it was; the next event writes the new list afresh");
}

// What is said of an event that is recorded: a log that could not be
// written, a stamp later than today, which holds back every new day.
static void SAY_RECORDED(const EVENT_FILES *E, const char *LOG_WHY, bool AHEAD, int32_t PREV, int32_t CURR)
{
    if (*LOG_WHY)
        SAY("the event is recorded, but its log %s could not be written: %s", E->LOG_AS_GIVEN, LOG_WHY);
    char A[32], B[32];
    if (AHEAD)
        SAY("the event is recorded, but the rollover file %s holds the stamp %ld (%s), later than today's %ld (%s), so the list "
            "won't start afresh before that day: if the clock was ahead, remove %s and the next event stores today's",
            E->ROL_AS_GIVEN, (long)PREV, DAY_OF(PREV, A), (long)CURR, DAY_OF(CURR, B), E->ROL_AS_GIVEN);
}

// The command line, the job file and the event's files, each refused with
// one line when it can't make an event: 0 to go on, else the exit status.
static int PREPARE(int argc, char **argv, OPTIONS *O, char *NAME, char *DATA, SEEN *SEEN, EVENT_FILES *E, char *CALLER)
{
    switch (READ_OPTIONS(argc, argv, O)) {
    case 1:
        return 1;
    case 2:
        return -1; // answered: exit 0
    }
    if (O->NAME && (!ENTRY_OK("NAME", O->NAME) || !ENTRY_OK("TEXT", O->TEXT)))
        return 1;
    // The command of --locked runs where it was given, whatever the job's
    // folder.
    if (O->LOCKED && !OS_WORKING_FOLDER(CALLER)) {
        SAY("can't tell the working folder, where the command would run: %s; %s", OS_WHY(), UNTOUCHED);
        return 1;
    }
    // Relative paths of the job file are taken from its folder, most often
    // the working folder already.
    char JOB_FOLDER[OS_PATH_MAX];
    const char *JOB;
    OS_SPLIT(O->JOB, JOB_FOLDER, &JOB);
    if (strcmp(JOB_FOLDER, ".") != 0 && !OS_ENTER_FOLDER(JOB_FOLDER)) {
        SAY("can't enter the folder %s of the job file: %s; %s", JOB_FOLDER, OS_WHY(), UNTOUCHED);
        return 1;
    }
    bool UTF8 = false;
    E->ROOT = OS_IS_ROOT();
    if (!CHECK_JOB_FILE(O->JOB, JOB, E->ROOT) || !READ_JOB_FILE(O->JOB, JOB, NAME, DATA, &UTF8, SEEN))
        return 1;
    OS_PATHS_IN_UTF8(UTF8);
    const char *LINES[] = {NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG};
    char READING[256];
    if (!OS_JOB_ENCODING_CLEAR(LINES, 6, UTF8, READING, sizeof READING)) {
        SAY("the job file %s: %s; %s", O->JOB, READING, UNTOUCHED);
        return 1;
    }
    if (!O->LOCKED && !ENTRY_OF(O, UTF8, NAME, DATA))
        return 1;
    return CHECK_PATHS(O->JOB, &SEEN->ID[0], E, false) ? 0 : 1;
}

static int RECORD_EVENT(int argc, char **argv)
{
    static OPTIONS O;
    static char NAME[ITEM_SIZE], DATA[ITEM_SIZE], CALLER[OS_PATH_MAX];
    static SEEN SEEN;
    static EVENT_FILES E;
    static char FILES[FILES_ROOM];
    FILES_IN(&E, FILES);
    const int READY = PREPARE(argc, argv, &O, NAME, DATA, &SEEN, &E, CALLER);
    if (READY != 0)
        return READY < 0 ? 0 : READY;
    if (O.DRY_RUN)
        return DRY_RUN(&O, &E, NAME);
    if (O.LOCKED)
        return RUN_LOCKED(&O, &SEEN, &E, CALLER);
    // What was refused before the wait is looked at again now that the
    // locks are held: a link or a name planted meanwhile is refused, and
    // one planted after this is never written through.
    if (!TAKE_LOCKS(&E, O.WAIT, NOT_RECORDED) || !CHECK_PATHS(O.JOB, &SEEN.ID[0], &E, true) || !CLAIM_STAMP(&E, false))
        return 1;
    OS_WRITES_NEVER_FOLLOW_LINKS(true);
    const bool HEALED_NOTHING = NOTHING_TO_HEAL(&E);
    if (!HEAL_ALL(&E, O.WAIT, NOT_RECORDED))
        return 1;

    int32_t CURR = 0, PREV = 0;
    const bool CLOCK = TODAY_STAMP(&CURR);
    OS_EARLIER WAS;
    const STAMP_READ STORED = READ_STAMP(E.ROL, &PREV, &WAS);
    if (STORED == STAMP_READ_FAILED) {
        // Not "no stamp": the run may read it after all, and undoing that run
        // would then remove the rollover file.
        SAY("can't read the rollover file %s: %s; %s", E.ROL_AS_GIVEN, OS_WHY(), NOT_RECORDED);
        return 1;
    }
    // Healing that had nothing to do left the list as the refusals after
    // the locks found it.
    OS_NODE LIST = E.DATA_NODE;
    bool OK = true;
    const bool HAS_LIST = (HEALED_NOTHING || THERE(E.DATA, &LIST, &OK)) && LIST.KIND == OS_REGULAR;
    if (!OK) {
        SAY("can't look at the list %s: %s; %s", E.DATA, OS_WHY(), NOT_RECORDED);
        return 1;
    }
    const bool FOUND = STORED == STAMP_FOUND, ROLLOVER = CLOCK && FOUND && CURR > PREV;
    // Only a new day with a list to keep changes two things.
    const bool NOTED = ROLLOVER && HAS_LIST;
    static NOTE N;
    static char KEPT[OS_PATH_MAX];
    if (NOTED && !NOTE_EVENT(&E, &WAS, CURR, PREV, &N, KEPT))
        return 1;

    static char LOG_WHY[LOG_WHY_MAX], WHY[WHY_MAX];
    // The refusals told no two of its paths one file; the run's opens hold
    // the rule for what changed since.
    const int STATUS = RUN_JOB(NAME, DATA, CLOCK ? &CURR : NULL, &SEEN, LOG_WHY, true, true);
    if (STATUS != 1 && (STATUS == 98) != ROLLOVER) {
        // The stamp changed between the recorder's look and the run's.
        SAY("the rollover file %s changed while the event ran; %s", E.ROL_AS_GIVEN,
            UNDO(&E, KEPT, &WAS, {false, true, true, NOTED}) ? NOT_RECORDED : PUT_BACK_LATER);
        return 1;
    }
    if (STATUS == 1) {
        LAST_LOG_LINE(&E, LOG_WHY, WHY, sizeof WHY);
        SAY("the run failed: %s; %s", WHY, UNDO(&E, KEPT, &WAS, {false, true, NOTED, NOTED}) ? NOT_RECORDED : PUT_BACK_LATER);
        return 1;
    }
    if (NOTED && !TELL_MADE(&E, &N, WHY)) {
        SAY("%s; %s", WHY, UNDO(&E, KEPT, &WAS, {false, true, true, true}) ? NOT_RECORDED : PUT_BACK_LATER);
        return 1;
    }
    if (NOTED && !KEEP(E.DATA, KEPT, E.FOLDER, WHY)) {
        // Not kept: the event is undone now, or from the note by the next one.
        SAY("%s; %s", WHY, UNDO(&E, KEPT, &WAS, {true, true, true, true}) ? NOT_RECORDED : PUT_BACK_LATER);
        return 1;
    }
    if (!MOVE_OVER(E.NEW_AS_GIVEN, E.DATA, &LIST, E.FOLDER, E.NEW_FOLDER, E.ROOT, O.WAIT, WHY)) {
        if (NOTED)
            SAY("%s; the event is not recorded yet: the next event finishes it", WHY);
        else
            SAY_MOVE_FAILED(&E, &WAS, !FOUND || ROLLOVER, WHY);
        return 1;
    }
    if (NOTED && !REMOVE_NOTE(&E)) {
        SAY("the event is recorded, but its note %s can't be removed: %s; the next event removes it", E.NOTE, OS_WHY());
        return 1;
    }
    SAY_RECORDED(&E, LOG_WHY, CLOCK && FOUND && PREV > CURR, PREV, CURR);
    if (O.KEEP >= 0 && !PRUNE(&E, O.KEEP, NOTED ? KEPT : NULL, false))
        return 1;
    return O.STATUS ? STATUS : 0;
}

int RECORD(int argc, char **argv)
{
    const int STATUS = RECORD_EVENT(argc, argv);
    // A scheduler keeps no stderr: the failure goes where its user looks.
    if (STATUS == 1 && *LAST_SAID())
        OS_LOG_FAILURE(LAST_SAID());
    return STATUS;
}
