// An event: refuse what would fail half-way, take the locks, finish or undo
// an event that was cut off, run the rebuild, keep the finished day's list,
// move the new list over the list, and flush each step to the disk before
// the next one depends on it.
//
// Only an event that starts a new day changes the stored stamp and the list
// in two steps, so only it writes a note first (D.note): the paths, the
// stamp as it was and the name chosen for the kept list. The finished list
// is kept by a hard link, made only once the run has ended with its new day,
// so the kept name standing there tells the next event that the run was
// whole; without it the event is undone from the note. An event of the same
// day changes nothing before its one rename, and needs no note.
#include "record.h"

#include "day_stamp.h"
#include "event_log.h"
#include "folder.h"
#include "job_file.h"
#include "kept.h"
#include "lock.h"
#include "note.h"
#include "file_access.h"
#include "process.h"
#include "run.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ROLLOVER_VERSION
#define ROLLOVER_VERSION "0"
#endif

static const char USAGE[] = "usage: rollover-record [--keep N] [--status] [--wait SECONDS] [--dry-run] JOBFILE [NAME TEXT]; "
                            "rollover-record --locked [--wait SECONDS] JOBFILE -- COMMAND [ARGUMENT]...";

static const char HELP[] = "Usage: rollover-record [OPTION]... JOBFILE [NAME TEXT]\n"
                           "  or:  rollover-record --locked [--wait SECONDS] JOBFILE -- COMMAND [ARGUMENT]...\n"
                           "Records one event in the list that JOBFILE names: the list's lines that\n"
                           "contain NAME are dropped and TEXT is added. On the first event of a new day\n"
                           "the finished day's list is kept as LIST.YYYY-MM-DD and the list starts\n"
                           "afresh. Without NAME and TEXT, lines 1 and 2 of JOBFILE give them.\n"
                           "\n"
                           "  --keep N          after the event, remove the oldest kept lists of this\n"
                           "                    list (LIST.YYYY-MM-DD and LIST.YYYY-MM-DD.2 ... in its\n"
                           "                    folder, oldest by the day in the name) until N are left;\n"
                           "                    the one this event kept is never removed (default: none)\n"
                           "  --status          exit 98 on a new day and 99 on the same day, as\n"
                           "                    rollover does, instead of 0\n"
                           "  --wait SECONDS    wait this long at most for another event, or for an edit\n"
                           "                    that holds a lock on the list (default 300)\n"
                           "  --dry-run         change nothing, and print what the event would do\n"
                           "  --locked          take the events' locks, finish an event that was cut\n"
                           "                    off, run COMMAND in this folder (to edit the list) and\n"
                           "                    let go; exits with COMMAND's status\n"
                           "  --help            show this help and exit\n"
                           "  --version         show the version and exit\n"
                           "\n"
                           "Options come before JOBFILE. NAME and TEXT are used as given; one that\n"
                           "starts with '--' needs a '--' before it.\n"
                           "\n"
                           "Relative paths in JOBFILE are taken from JOBFILE's folder. Prints nothing\n"
                           "when the event is recorded; exits 0 (98 or 99 with --status) once it is on\n"
                           "the disk, and 1 with one line on stderr when it is not.\n";

// The last line said: a failed event's, once RECORD_EVENT returns 1.
static char SAID[4 * OS_NAME_MAX];

// One line on stderr. There is nothing left to report its own failure to.
static void SAY(const char *FORMAT, ...)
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

static const char UNTOUCHED[] = "nothing was changed";
static const char NOT_RECORDED[] = "the event is not recorded and the list is as it was";

struct OPTIONS {
    long KEEP; // -1: remove no kept list
    bool STATUS, DRY_RUN, LOCKED;
    long WAIT;
    const char *JOB, *NAME, *TEXT;
    char **COMMAND; // --locked: the command and its arguments
};

static bool NUMBER(const char *TEXT, long MAX, long *V)
{
    char *END;
    if (!*TEXT || *TEXT == '-' || *TEXT == '+')
        return false;
    *V = strtol(TEXT, &END, 10);
    return !*END && *V >= 0 && *V <= MAX;
}

// 0 to go on, 1 for a wrong command line (said), 2 when --help or --version
// has been answered.
static int READ_OPTIONS(int argc, char **argv, OPTIONS *O)
{
    *O = {-1, false, false, false, 300, NULL, NULL, NULL, NULL};
    const char *REST[3];
    int N = 0;
    bool ENDED = false; // by "--": what follows is JOBFILE, NAME and TEXT as they are
    for (int I = 1; I < argc; I++) {
        const char *A = argv[I];
        if (O->LOCKED && N == 1) {
            if (strcmp(A, "--") != 0 || I + 1 == argc) {
                SAY("--locked takes the command after JOBFILE and --, as in: --locked job.txt -- editor list.txt\n%s", USAGE);
                return 1;
            }
            O->COMMAND = argv + I + 1;
            break;
        }
        if (!ENDED && strcmp(A, "--") == 0) {
            ENDED = true;
            continue;
        }
        // After JOBFILE an option would be taken for the entry, which is
        // seldom what was meant: NAME and TEXT that start with "--" follow
        // a "--". A single '-' starts an entry ("-5 degrees").
        if (!ENDED && N > 0 && strncmp(A, "--", 2) == 0) {
            SAY("'%s' comes after JOBFILE, where it would be taken for the entry: put options before JOBFILE, or write -- "
                "before an entry that starts with '-'; %s",
                A, UNTOUCHED);
            return 1;
        }
        if (ENDED || N > 0 || A[0] != '-' || A[1] == '\0') {
            if (N == 3) {
                SAY("too many arguments\n%s", USAGE);
                return 1;
            }
            REST[N++] = A;
            continue;
        }
        if (strcmp(A, "--help") == 0 || strcmp(A, "-h") == 0) {
            bool OK = fputs(HELP, stdout) >= 0 && fflush(stdout) == 0;
            return OK ? 2 : 1;
        }
        if (strcmp(A, "--version") == 0) {
            bool OK = fputs("rollover-record " ROLLOVER_VERSION "\n", stdout) >= 0 && fflush(stdout) == 0;
            return OK ? 2 : 1;
        }
        bool *FLAG = strcmp(A, "--status") == 0    ? &O->STATUS
                     : strcmp(A, "--dry-run") == 0 ? &O->DRY_RUN
                     : strcmp(A, "--locked") == 0  ? &O->LOCKED
                                                   : NULL;
        if (FLAG) {
            *FLAG = true;
            continue;
        }
        long *TO = strncmp(A, "--keep", 6) == 0 ? &O->KEEP : strncmp(A, "--wait", 6) == 0 ? &O->WAIT : NULL;
        if (TO && (A[6] == '=' || A[6] == '\0')) {
            const char *V = A[6] == '=' ? A + 7 : I + 1 < argc ? argv[++I] : NULL;
            if (!V || !NUMBER(V, 1000000, TO)) {
                SAY("%.6s takes a number from 0 up, not '%s'\n%s", A, V ? V : "", USAGE);
                return 1;
            }
            continue;
        }
        SAY("unknown option '%s'\n%s", A, USAGE);
        return 1;
    }
    if (O->LOCKED && (O->KEEP >= 0 || O->STATUS || O->DRY_RUN || N != 1 || !O->COMMAND)) {
        SAY("%s\n%s",
            N == 0                  ? "no job file given"
            : N == 1 && !O->COMMAND ? "--locked needs a command after JOBFILE and --"
                                    : "--locked takes only --wait, JOBFILE, -- and a command",
            USAGE);
        return 1;
    }
    if (N != 1 && N != 3) {
        SAY("%s\n%s", N == 0 ? "no job file given" : "give both NAME and TEXT, or neither", USAGE);
        return 1;
    }
    O->JOB = REST[0];
    if (N == 3) {
        O->NAME = REST[1];
        O->TEXT = REST[2];
    }
    return 0;
}

// An entry must be one line of the list that a job file could hold.
static bool ENTRY_OK(const char *WHAT, const char *V)
{
    size_t N = strlen(V);
    if (strpbrk(V, "\r\n"))
        SAY("the %s holds a line end (CR or LF): an entry is one line; %s", WHAT, UNTOUCHED);
    else if (strchr(V, 26))
        SAY("the %s holds a SUB (^Z), which ends a text file; %s", WHAT, UNTOUCHED);
    else if (N > ITEM_SIZE - 1)
        SAY("the %s is %zu bytes long: at most %d fit; %s", WHAT, N, ITEM_SIZE - 1, UNTOUCHED);
    else
        return true;
    return false;
}

// The files of the event, absolute, so that a note names them wherever the
// next event starts.
struct EVENT {
    char DATA[OS_NAME_MAX];   // the list, its links followed
    char FOLDER[OS_NAME_MAX]; // the list's folder
    char NEW[OS_NAME_MAX];
    char NEW_FOLDER[OS_NAME_MAX];
    char ROL[OS_NAME_MAX];
    char NOTE[OS_NAME_MAX];
    char OLD_NOTE[OS_NAME_MAX]; // where versions before 1.1 wrote it
};

static bool JOIN(char OUT[OS_NAME_MAX], const char *A, const char *B)
{
    return snprintf(OUT, OS_NAME_MAX, "%s%s", A, B) < OS_NAME_MAX;
}

// The recorder's own name for PATH's lock or note: "." and PATH's last name
// and SUFFIX, in PATH's folder. Hidden, so that LIST.* matches only the kept
// lists of LIST in a folder at rest, and a cleanup by that pattern leaves
// the locks alone.
static bool HIDDEN_BESIDE(char OUT[OS_NAME_MAX], const char *PATH, const char *SUFFIX)
{
    char FOLDER[OS_NAME_MAX];
    const char *BASE;
    OS_SPLIT(PATH, FOLDER, &BASE);
    return snprintf(OUT, OS_NAME_MAX, "%.*s.%s%s", (int)(BASE - PATH), PATH, BASE, SUFFIX) < OS_NAME_MAX;
}

static bool PATH_LOOKS_WINDOWS(const char *P)
{
#if defined(_WIN32)
    (void)P;
    return false;
#else
    return strchr(P, '\\') || (((P[0] | 0x20) >= 'a' && (P[0] | 0x20) <= 'z') && P[1] == ':');
#endif
}

static const char *KIND_NAME(OS_KIND K)
{
    return K == OS_FOLDER ? "a folder" : "not a plain file (a device or a FIFO)";
}

// True when FOLDER, that of WHOSE file, is a folder; else it says what is
// there, or the system's words for why that can't be told.
static bool FOLDER_THERE(const char *WHOSE, const char *FOLDER)
{
    OS_NODE NODE;
    if (!OS_LOOK(FOLDER, &NODE)) {
        SAY("can't look at the %s's folder %s: %s; %s", WHOSE, FOLDER, OS_WHY(), UNTOUCHED);
        return false;
    }
    if (NODE.KIND != OS_FOLDER) {
        SAY("the %s's folder %s %s; %s", WHOSE, FOLDER, NODE.KIND == OS_NOTHING ? "doesn't exist" : "is not a folder", UNTOUCHED);
        return false;
    }
    return true;
}

// What would fail only half-way through an event, refused before anything
// is touched.
static bool CHECK_PATHS(const char *JOB, const OS_OPEN_ID *JOB_ID, EVENT *E)
{
    const char *WHAT[] = {"data file", "new-list file", "rollover file", "log file"};
    const char *PATH[] = {FN_DATA, FN_TMP, FN_ROL, FN_LOG};
    for (int I = 0; I < 4; I++) {
        const char *P = PATH[I];
        size_t N = strlen(P);
        if (N == 0) {
            SAY("%s: line %d names no %s; %s", JOB, I + 3, WHAT[I], UNTOUCHED);
            return false;
        }
        if (strchr(" \t", P[0]) || strchr(" \t", P[N - 1])) {
            SAY("%s: line %d, the %s '%s', starts or ends with a blank; %s", JOB, I + 3, WHAT[I], P, UNTOUCHED);
            return false;
        }
        if (PATH_LOOKS_WINDOWS(P)) {
            SAY("%s: line %d, the %s '%s', is a Windows path, which names another file here; %s", JOB, I + 3, WHAT[I], P, UNTOUCHED);
            return false;
        }
    }

    char FOLDER[OS_NAME_MAX];
    const char *BASE;
    OS_NODE NODE;
    OS_SPLIT(FN_DATA, FOLDER, &BASE);
    if (!FOLDER_THERE("data file", FOLDER))
        return false;
    if (!OS_LOOK(FN_DATA, &NODE)) {
        SAY("can't look at the data file %s: %s; %s", FN_DATA, OS_WHY(), UNTOUCHED);
        return false;
    }
    if (NODE.KIND == OS_NOTHING && NODE.LINK) {
        SAY("the data file %s is a link that leads nowhere; %s", FN_DATA, UNTOUCHED);
        return false;
    }
    if (NODE.KIND != OS_NOTHING && NODE.KIND != OS_REGULAR) {
        SAY("the data file %s is %s; %s", FN_DATA, KIND_NAME(NODE.KIND), UNTOUCHED);
        return false;
    }
    // A linked list is replaced where it is, so that every name of it sees
    // the new list.
    bool OK = NODE.KIND == OS_REGULAR ? OS_REAL_PATH(FN_DATA, E->DATA) : OS_ABSOLUTE(FN_DATA, E->DATA);
    OS_SPLIT(E->DATA, E->FOLDER, &BASE);
    if (!OK || strpbrk(E->DATA, "\r\n") || !HIDDEN_BESIDE(E->NOTE, E->DATA, ".note") || !JOIN(E->OLD_NOTE, E->DATA, ".note") ||
        !OS_ABSOLUTE(FN_TMP, E->NEW) || !OS_ABSOLUTE(FN_ROL, E->ROL) || strpbrk(E->NEW, "\r\n") || strpbrk(E->ROL, "\r\n")) {
        SAY("%s: can't tell where its files are (a path too long, or one with a line end); %s", JOB, UNTOUCHED);
        return false;
    }

    OS_SPLIT(E->NEW, E->NEW_FOLDER, &BASE);
    if (!OS_LOOK(FN_TMP, &NODE)) {
        SAY("can't look at the new list %s: %s; %s", FN_TMP, OS_WHY(), UNTOUCHED);
        return false;
    }
    // The run writes through a link, and the move would then put the link
    // itself in the list's place.
    if (NODE.LINK) {
        SAY("the new list %s is a link, which would take the list's place; %s", FN_TMP, UNTOUCHED);
        return false;
    }
    if (NODE.KIND != OS_NOTHING && NODE.KIND != OS_REGULAR) {
        SAY("the new list %s is %s; %s", FN_TMP, KIND_NAME(NODE.KIND), UNTOUCHED);
        return false;
    }
    // The run would stop at a folder that isn't there only once it has begun.
    for (int I = 2; I < 4; I++) {
        OS_SPLIT(PATH[I], FOLDER, &BASE);
        if (!FOLDER_THERE(WHAT[I], FOLDER))
            return false;
    }
    bool SAME = false;
    if (!FOLDER_THERE("new list", E->NEW_FOLDER))
        return false;
    if (!OS_SAME_VOLUME(E->FOLDER, E->NEW_FOLDER, &SAME)) {
        SAY("can't tell the file systems of the folders %s and %s: %s; %s", E->FOLDER, E->NEW_FOLDER, OS_WHY(), UNTOUCHED);
        return false;
    }
    if (!SAME) {
        SAY("the new list %s is on another file system than the list %s, where it can't be moved over it in one step; %s", FN_TMP, E->DATA,
            UNTOUCHED);
        return false;
    }

    // The recorder writes no file through a link, which someone who can
    // write the folder may have planted to lead the write elsewhere. The
    // list may be a link: the list is then its target.
    const char *WRITTEN[] = {FN_TMP, FN_ROL, FN_LOG};
    for (int I = 0; I < 3; I++) {
        if (!OS_LOOK(WRITTEN[I], &NODE)) {
            SAY("can't look at the %s %s: %s; %s", WHAT[I + 1], WRITTEN[I], OS_WHY(), UNTOUCHED);
            return false;
        }
        if (NODE.LINK) {
            SAY("the %s %s is a symbolic link, and no file is written through one; %s", WHAT[I + 1], WRITTEN[I], UNTOUCHED);
            return false;
        }
        if (NODE.KIND == OS_FOLDER) {
            SAY("the %s %s is a folder; %s", WHAT[I + 1], WRITTEN[I], UNTOUCHED);
            return false;
        }
    }
    // No one else may plant a name where the event writes or heals from: in
    // a folder every user can write (sticky /tmp included), and as root in
    // one that its group or another owner can. A group-writable folder is a
    // team's for an ordinary user, whose group is trusted with the list.
    char FOLDERS[4][OS_NAME_MAX];
    snprintf(FOLDERS[0], OS_NAME_MAX, "%s", E->FOLDER);
    for (int I = 0; I < 3; I++)
        OS_SPLIT(WRITTEN[I], FOLDERS[I + 1], &BASE);
    const bool ROOT = OS_IS_ROOT();
    for (int I = 0; I < 4; I++) {
        if (!OS_LOOK(FOLDERS[I], &NODE) || NODE.KIND != OS_FOLDER) {
            SAY("can't look at the folder %s: %s; %s", FOLDERS[I], OS_WHY(), UNTOUCHED);
            return false;
        }
        if ((NODE.MODE & 002) || (ROOT && ((NODE.MODE & 020) || NODE.OWNER != 0))) {
            SAY("the folder %s can be written by %s, who could plant a file there that %s would write: keep the list's files "
                "in a folder of their own that only %s can write%s; %s",
                FOLDERS[I],
                NODE.MODE & 002   ? "every user"
                : NODE.OWNER != 0 ? "its owner"
                                  : "its group",
                ROOT ? "root" : "the event", ROOT ? "root" : "the job's user (and its group)",
                ROOT ? ", or run the job as the folder's owner" : " (mkdir, chmod o-w)", UNTOUCHED);
            return false;
        }
    }

    // No file may be two of the event's files: a written one would destroy
    // the other. The recorder's own names count too, those of earlier
    // versions, and the notes of the calling scripts, which healing reads
    // and removes.
    enum { FILES = 18 };
    char OWN[11][OS_NAME_MAX];
    const char *NAMES[FILES] = {"data file",
                                "new list",
                                "rollover file",
                                "log",
                                "lock",
                                "lock",
                                "lock",
                                "lock",
                                "note",
                                "old script's note",
                                "old script's note",
                                "old script's note",
                                "old note",
                                "old lock",
                                "old lock",
                                "old lock",
                                "old lock",
                                "job file"};
    const char *PATHS[FILES] = {FN_DATA, FN_TMP, FN_ROL, FN_LOG,      OWN[0], OWN[1], OWN[2], OWN[3],  E->NOTE,
                                OWN[4],  OWN[5], OWN[6], E->OLD_NOTE, OWN[7], OWN[8], OWN[9], OWN[10], JOB};
    const char *SCRIPT_NOTES[] = {".ran", ".pending", ".pending.new"};
    bool FITS = true;
    for (int I = 0; I < 4; I++) {
        const char *OF = I == 0 ? E->DATA : PATH[I];
        FITS = FITS && HIDDEN_BESIDE(OWN[I], OF, ".lock") && JOIN(OWN[7 + I], OF, ".lock");
    }
    for (int I = 0; I < 3; I++)
        FITS = FITS && JOIN(OWN[4 + I], E->DATA, SCRIPT_NOTES[I]);
    if (!FITS) {
        SAY("%s: a path is too long; %s", JOB, UNTOUCHED);
        return false;
    }
    for (int I = 0; I < 11; I++) {
        if (I >= 4 && I < 7)
            continue;
        if (!OS_LOOK(OWN[I], &NODE)) {
            SAY("can't look at the lock %s: %s; %s", OWN[I], OS_WHY(), UNTOUCHED);
            return false;
        }
        if (NODE.LINK) {
            SAY("the lock %s is a symbolic link, which the recorder never follows; %s", OWN[I], UNTOUCHED);
            return false;
        }
    }
    static OS_FILE_ID ID[FILES];
    for (int I = 0; I < FILES - 1; I++)
        OS_IDENTIFY(PATHS[I], &ID[I]);
    ID[FILES - 1].STATE = OS_FILE_ID::EXISTS;
    ID[FILES - 1].OPEN = *JOB_ID;
    ID[FILES - 1].PLACED = false;
    for (int I = 0; I < FILES; I++)
        for (int J = I + 1; J < FILES; J++)
            if (SAME_FILE(&ID[I], &ID[J])) {
                SAY("%s: the %s %s is also the %s %s; %s", JOB, NAMES[I], PATHS[I], NAMES[J], PATHS[J], UNTOUCHED);
                return false;
            }
    return true;
}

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

// Waits for the lock on PATH, a lock file or (FILE_ITSELF) the list, for
// what is left of WAIT seconds since START, and says once, where someone
// watches, that it waits: a scheduler's stderr is read only when something
// failed. AFTER says what a failure leaves.
static bool WAIT_FOR_LOCK(const char *PATH, bool FILE_ITSELF, long WAIT, long long START, bool *SAID, const char *AFTER)
{
    const char *HOLDER = FILE_ITSELF ? "another program (an edit under flock?)" : "another event";
    int PAUSE = 1;
    for (;;) {
        OS_LOCK_RESULT R = FILE_ITSELF ? OS_TRY_LOCK_FILE(PATH) : OS_TRY_LOCK(PATH);
        if (R == OS_LOCKED)
            return true;
        if (R == OS_LOCK_FAILED) {
            SAY("can't lock %s: %s; %s", PATH, OS_WHY(), UNTOUCHED);
            return false;
        }
        long long WAITED = OS_MONOTONIC_MS() - START;
        if (WAITED >= WAIT * 1000) {
            SAY("%s has held the lock %s for %ld second%s; %s", HOLDER, PATH, WAIT, WAIT == 1 ? "" : "s", AFTER);
            return false;
        }
        if (WAITED >= 2000 && !*SAID && OS_STDERR_IS_TERMINAL()) {
            SAY("waiting for the lock %s, which %s holds", PATH, HOLDER);
            *SAID = true;
        }
        OS_PAUSE_MS(PAUSE);
        PAUSE = PAUSE < 16 ? PAUSE * 2 : 20;
    }
}

// Takes the locks of the list, the new list, the rollover file and the log,
// in the order of their paths, so that two events never wait for each other;
// then those that earlier versions left, which are removed once held, and
// the lock on the list itself that an edit under flock holds.
static bool TAKE_LOCKS(const EVENT *E, long WAIT, const char *AFTER)
{
    char LOCKS[4][OS_NAME_MAX], OLD[4][OS_NAME_MAX];
    const char *OF[] = {E->DATA, E->NEW, E->ROL, FN_LOG};
    char LOG[OS_NAME_MAX];
    if (!OS_ABSOLUTE(FN_LOG, LOG)) {
        SAY("can't tell where the log %s is: %s; %s", FN_LOG, OS_WHY(), UNTOUCHED);
        return false;
    }
    OF[3] = LOG;
    for (int I = 0; I < 4; I++)
        if (!HIDDEN_BESIDE(LOCKS[I], OF[I], ".lock") || !JOIN(OLD[I], OF[I], ".lock")) {
            SAY("the lock of %s: a path too long; %s", OF[I], UNTOUCHED);
            return false;
        }
    // A lock folder left by the batch file of earlier versions is removed.
    OS_NODE NODE;
    if (!OS_LOOK(OLD[0], &NODE)) {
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
        if (I > 0 && !OS_LOOK(OF[I], &NODE)) {
            SAY("can't look at %s: %s; %s", OF[I], OS_WHY(), UNTOUCHED);
            return false;
        }
        if (I > 0 && NODE.KIND == OS_OTHER)
            continue;
        ORDER[COUNT++] = LOCKS[I];
        if (!OS_LOOK(OLD[I], &NODE)) {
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
        if (!OS_REMOVE_NAME(OLD_ORDER[I])) {
            SAY("can't remove the lock %s of an earlier version: %s; %s", OLD_ORDER[I], OS_WHY(), AFTER);
            return false;
        }
    }
    return WAIT_FOR_LOCK(E->DATA, true, WAIT, START, &SAID, AFTER);
}

// Reads the whole small file PATH into BUF. False, with *MISSING, when it
// isn't there.
static bool READ_SMALL(const char *PATH, char *BUF, size_t CAP, size_t *N, bool *MISSING)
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

static bool THERE(const char *PATH, OS_NODE *NODE, bool *OK)
{
    if (!OS_LOOK(PATH, NODE))
        *OK = false;
    return NODE->KIND != OS_NOTHING || NODE->LINK;
}

// Chooses the name to keep the finished day's list of DATA under: the first
// of DATA.DAY, DATA.DAY.2, ... that nothing takes, a link to nowhere
// included.
static bool FREE_KEPT_NAME(const char *DATA, int32_t PREV, char OUT[OS_NAME_MAX])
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

// Room for a message that names two paths.
enum { WHY_MAX = 2 * OS_NAME_MAX + 256 };

// The new list NEW takes the place of DATA, with the list's permissions,
// waiting WAIT seconds at most for a list that another program holds open
// (Windows). On failure WHY says what failed.
static bool MOVE_OVER(const char *NEW, const char *DATA, const OS_NODE *WAS, const char *FOLDER, const char *NEW_FOLDER, long WAIT,
                      char *WHY)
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

// Keeps the list DATA under the name KEPT, by a second name where the file
// system has them, so that DATA is there at every moment.
static bool KEEP(const char *DATA, const char *KEPT, const char *FOLDER, char *WHY)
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

static OS_EARLIER EARLIER_OF(const NOTE *N)
{
    OS_EARLIER WAS = {};
    WAS.THERE = N->WAS_THERE;
    WAS.N = N->WAS_N;
    memcpy(WAS.BYTES, N->WAS, N->WAS_N);
    return WAS;
}

// What healing does with a note: there is none; it was cut short, and never
// acted on; the run ended with its new day, and its new list is moved over
// the list (MOVE), was moved already (DONE), or is gone, so the day is put
// back (PUT_BACK); or the run may not have ended, and is undone (UNDO).
enum HEALING { HEAL_NONE, HEAL_CUT_SHORT, HEAL_MOVE, HEAL_DONE, HEAL_PUT_BACK, HEAL_UNDO, HEAL_FAILED };

// Reads the note at PATH into *N and tells what healing does with it; from
// HEAL_MOVE on, *KEPT is what the kept name holds and *HAS_DATA tells whether
// a list is there. HEAL_FAILED (said, with AFTER) when it can't be told.
static HEALING PLAN_HEAL(const char *PATH, NOTE *N, OS_NODE *KEPT, bool *HAS_DATA, const char *AFTER)
{
    static char TEXT[NOTE_MAX];
    size_t LEN = 0;
    bool MISSING = false;
    if (!READ_SMALL(PATH, TEXT, sizeof TEXT, &LEN, &MISSING)) {
        if (MISSING)
            return HEAL_NONE;
        SAY("can't read the note %s of an earlier event: %s; %s", PATH, OS_WHY(), AFTER);
        return HEAL_FAILED;
    }
    if (!NOTE_PARSE(TEXT, LEN, N))
        return HEAL_CUT_SHORT;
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
    bool MOVED = *HAS_DATA && !OS_SAME_NODE(&DATA, KEPT);
    bool HAS_NEW = THERE(N->NEW, &NEW, &OK) && NEW.KIND == OS_REGULAR;
    if (!OK) {
        SAY("can't look at the files of an earlier event: %s; %s", OS_WHY(), AFTER);
        return HEAL_FAILED;
    }
    return MOVED ? HEAL_DONE : HAS_NEW ? HEAL_MOVE : HEAL_PUT_BACK;
}

// Finishes or undoes the event whose note is at PATH.
static bool HEAL(const char *PATH, long WAIT, const char *AFTER)
{
    static NOTE N;
    OS_NODE KEPT;
    bool HAS_DATA = false;
    const HEALING H = PLAN_HEAL(PATH, &N, &KEPT, &HAS_DATA, AFTER);
    if (H == HEAL_FAILED)
        return false;
    if (H == HEAL_NONE)
        return true;
    char FOLDER[OS_NAME_MAX], NEW_FOLDER[OS_NAME_MAX];
    const char *BASE;
    OS_SPLIT(N.DATA, FOLDER, &BASE);
    OS_SPLIT(N.NEW, NEW_FOLDER, &BASE);
    OS_EARLIER WAS = EARLIER_OF(&N);
    if (H == HEAL_MOVE) {
        static char WHY[WHY_MAX];
        if (!MOVE_OVER(N.NEW, N.DATA, &KEPT, FOLDER, NEW_FOLDER, WAIT, WHY)) {
            SAY("%s, finishing an earlier event; %s", WHY, AFTER);
            return false;
        }
    } else if (H == HEAL_PUT_BACK) {
        // The new list is gone: the day is put back as it was.
        bool BACK = HAS_DATA ? OS_REMOVE_NAME(N.KEPT) : OS_RENAME_OVER(N.KEPT, N.DATA);
        if (!BACK || !OS_FLUSH_FOLDER(FOLDER) || !OS_PUT_BACK(N.ROL, &WAS)) {
            SAY("can't undo an earlier event whose new list %s is gone: %s; %s", N.NEW, OS_WHY(), AFTER);
            return false;
        }
    } else if (H == HEAL_UNDO) {
        // The run may not have ended: the stamp goes back to the note's,
        // and the new list, whole or not, goes.
        if (!OS_PUT_BACK(N.ROL, &WAS) || !OS_REMOVE_NAME(N.NEW)) {
            SAY("can't undo an earlier event that was cut off: %s; %s", OS_WHY(), AFTER);
            return false;
        }
    }
    // A note cut short was never acted on.
    if (!OS_REMOVE_NAME(PATH)) {
        SAY("can't remove the note %s of an earlier event: %s; %s", PATH, OS_WHY(), AFTER);
        return false;
    }
    return true;
}

// Finishes the notes that the calling scripts of earlier versions leave:
// D.ran once rollover had ended well, D.pending before, each a copy of the
// rollover file as it was. Their new list is whole when the note is D.ran or
// the stamp stored differs from the note's.
static bool HEAL_SCRIPT_NOTE(const EVENT *E, const char *MARK, bool RAN, long WAIT, const char *AFTER)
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
        if (!OS_REMOVE_NAME(E->NEW)) {
            SAY("can't remove the new list %s of an earlier event: %s; %s", E->NEW, OS_WHY(), AFTER);
            return false;
        }
    } else if (HAS_NEW) {
        char KEPT[OS_NAME_MAX];
        static char WHY[WHY_MAX];
        if (KEEPS && HAS_DATA && !FREE_KEPT_NAME(E->DATA, STAMP_FROM_BYTES(WAS.BYTES), KEPT)) {
            SAY("can't find a free name to keep the finished day's list %s under: %s; %s", E->DATA, OS_WHY(), AFTER);
            return false;
        }
        if ((KEEPS && HAS_DATA && !KEEP(E->DATA, KEPT, E->FOLDER, WHY)) ||
            !MOVE_OVER(E->NEW, E->DATA, &DATA, E->FOLDER, E->NEW_FOLDER, WAIT, WHY)) {
            SAY("%s, finishing an earlier event; %s", WHY, AFTER);
            return false;
        }
    }
    if (!OS_REMOVE_NAME(MARK)) {
        SAY("can't remove the note %s of an earlier event: %s; %s", MARK, OS_WHY(), AFTER);
        return false;
    }
    return true;
}

static const char PRUNED_LATER[] = "the next event with --keep removes them";

// Removes the oldest kept lists of DATA, by the day in their names, until
// KEEP are left: OWN_KEPT, the one this event kept (or NULL), counts among
// them as the newest and is never removed, whatever day its name tells (a
// stamp set back by hand, a clock behind). DRY prints each name instead.
// The event is on the disk by then, and a failure says so.
static bool PRUNE(const EVENT *E, long KEEP, const char *OWN_KEPT, bool DRY)
{
    char FOLDER[OS_NAME_MAX];
    const char *BASE;
    OS_SPLIT(E->DATA, FOLDER, &BASE);
    // The event's own files may be named like kept lists, and are not theirs.
    OS_NODE OWN[4];
    const char *OWN_PATHS[] = {FN_TMP, FN_ROL, FN_LOG, OWN_KEPT};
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
        char NAME[OS_NAME_MAX] = "";
        bool FAILED = false;
        for (const char *N; (N = OS_FOLDER_NEXT(L, &FAILED));) {
            if (!KEPT_NAME_OF(BASE, N, &AT))
                continue;
            char PATH[OS_NAME_MAX];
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

// The last line of the run's log, for the message of a failed run; LOG_WHY
// says why the log could not be written, when it could not.
static void LAST_LOG_LINE(const char *LOG_WHY, char *OUT, size_t CAP)
{
    static char TEXT[4096];
    size_t N = 0;
    bool MISSING;
    if (*LOG_WHY) {
        snprintf(OUT, CAP, "its log %s could not be written: %s", FN_LOG, LOG_WHY);
        return;
    }
    snprintf(OUT, CAP, "it wrote no log %s", FN_LOG);
    if (!READ_SMALL(FN_LOG, TEXT, sizeof TEXT - 1, &N, &MISSING) && N == 0)
        return;
    while (N > 0 && (TEXT[N - 1] == '\n' || TEXT[N - 1] == '\r'))
        N--;
    TEXT[N] = '\0';
    char *LINE = strrchr(TEXT, '\n');
    LINE = LINE ? LINE + 1 : TEXT;
    if (N == 0)
        snprintf(OUT, CAP, "its log %s is empty (the disk may be full)", FN_LOG);
    else
        snprintf(OUT, CAP, "its log %s ends \"%s\"", FN_LOG, LINE);
}

// The note's name is flushed to the disk with its folder before the run may
// store the stamp: a stamp on the disk without the note would tell the next
// event that the new day had begun, with nothing kept.
static bool WRITE_NOTE(const EVENT *E, const NOTE *N, bool FLUSH_FOLDER)
{
    static char TEXT[NOTE_MAX];
    size_t LEN = NOTE_FORMAT(N, TEXT);
    FILE *F = LEN ? OS_CREATE_NEW(E->NOTE) : NULL;
    if (!F) {
        SAY("can't create the note %s: %s; %s", E->NOTE, LEN ? OS_WHY() : "a path holds a line end", NOT_RECORDED);
        return false;
    }
    bool OK = fwrite(TEXT, 1, LEN, F) == LEN && OS_SYNC(F);
    if (fclose(F) != 0)
        OK = false;
    if (OK && FLUSH_FOLDER)
        OK = OS_FLUSH_FOLDER(E->FOLDER);
    if (!OK) {
        SAY("can't write the note %s: %s; %s", E->NOTE, OS_WHY(), NOT_RECORDED);
        (void)OS_REMOVE_NAME(E->NOTE); // nothing has used it
    }
    return OK;
}

// Run as root, the job file says where root writes: no one else may be able
// to change it.
static bool CHECK_JOB_FILE(const char *GIVEN, const char *JOB)
{
    OS_NODE NODE;
    if (!OS_IS_ROOT())
        return true;
    if (!OS_LOOK(JOB, &NODE)) {
        SAY("can't look at the job file %s: %s; %s", GIVEN, OS_WHY(), UNTOUCHED);
        return false;
    }
    if (NODE.KIND == OS_REGULAR && (NODE.OWNER != 0 || (NODE.MODE & 022))) {
        SAY("the job file %s can be changed by %s, who could have root write any file: make it root's own and writable by "
            "root alone (chown root, chmod go-w), or run the job as its owner; %s",
            GIVEN,
            NODE.OWNER != 0   ? "its owner"
            : NODE.MODE & 002 ? "every user"
                              : "its group",
            UNTOUCHED);
        return false;
    }
    return true;
}

// Reads the job file, and says why it can't be read: the system's words, or
// what about its text the reader refuses.
static bool READ_JOB_FILE(const char *GIVEN, const char *JOB, char *NAME, char *DATA, bool *UTF8, SEEN *SEEN)
{
    if (READ_JOB(JOB, NAME, DATA, UTF8, SEEN))
        return true;
    OS_OPEN_RESULT HOW;
    FILE *F = OS_OPEN_READ(JOB, &HOW);
    if (!F) {
        SAY("can't read the job file %s: %s; %s", GIVEN, HOW == OS_MISSING ? "No such file" : OS_WHY(), UNTOUCHED);
        return false;
    }
    (void)OS_CLOSE_IN(F); // only opened, to tell why
    SAY("can't read the job file %s: it is UTF-16, holds a NUL or has a line longer than %d bytes among its first six; %s", GIVEN,
        ITEM_SIZE - 1, UNTOUCHED);
    return false;
}

// The entry: NAME and TEXT from the command line, spelt as the job file's
// own lines are now that its mark is known, or lines 1 and 2 of the job file
// (in NAME and DATA already). False, said, when it can't be one.
static bool ENTRY_OF(const OPTIONS *O, bool UTF8, char *NAME, char *DATA)
{
    if (O->NAME) {
        snprintf(NAME, ITEM_SIZE, "%s", O->NAME);
        snprintf(DATA, ITEM_SIZE, "%s", O->TEXT);
        char WHY[256];
        const char *BAD = !OS_ENTRY_TO_JOB_ENCODING(NAME, ITEM_SIZE, UTF8, WHY, sizeof WHY)   ? "NAME"
                          : !OS_ENTRY_TO_JOB_ENCODING(DATA, ITEM_SIZE, UTF8, WHY, sizeof WHY) ? "TEXT"
                                                                                              : NULL;
        if (BAD) {
            SAY("the %s %s; %s", BAD, WHY, UNTOUCHED);
            return false;
        }
    }
    if (!*NAME) {
        SAY("the NAME is empty, which every line contains: it would empty the list (run rollover itself to mean that); %s", UNTOUCHED);
        return false;
    }
    if (memcmp(NAME, "\xEF\xBB\xBF", 3) == 0) {
        SAY("the NAME starts with a UTF-8 byte-order mark, which a job file can't hold there; %s", UNTOUCHED);
        return false;
    }
    return true;
}

// The day of STAMP for a message: YYYY-MM-DD.
static const char *DAY_OF(int32_t STAMP, char OUT[32])
{
    (void)KEPT_DAY(STAMP, OUT);
    return OUT;
}

// Heals whatever earlier events left: the note, that of earlier versions, the
// notes of the old calling scripts.
static bool HEAL_ALL(const EVENT *E, long WAIT, const char *AFTER)
{
    char MARK[OS_NAME_MAX], RAN[OS_NAME_MAX];
    if (!HEAL(E->NOTE, WAIT, AFTER) || !HEAL(E->OLD_NOTE, WAIT, AFTER) || !JOIN(RAN, E->DATA, ".ran") ||
        !HEAL_SCRIPT_NOTE(E, RAN, true, WAIT, AFTER) || !JOIN(MARK, E->DATA, ".pending") || !HEAL_SCRIPT_NOTE(E, MARK, false, WAIT, AFTER))
        return false;
    if (!JOIN(MARK, E->DATA, ".pending.new") || !OS_REMOVE_NAME(MARK)) {
        SAY("can't remove %s, left by an earlier calling script: %s; %s", MARK, OS_WHY(), AFTER);
        return false;
    }
    return true;
}

// What an earlier event's note at PATH would have healing do, on stdout.
static bool SAY_HEALING(const char *PATH)
{
    static NOTE N;
    OS_NODE KEPT;
    bool HAS_DATA = false;
    switch (PLAN_HEAL(PATH, &N, &KEPT, &HAS_DATA, UNTOUCHED)) {
    case HEAL_FAILED:
        return false;
    case HEAL_NONE:
        return true;
    case HEAL_CUT_SHORT:
        return printf("the note %s, cut short, would be removed\n", PATH) >= 0;
    case HEAL_MOVE:
        return printf("an earlier event cut off would be finished: its new list %s moved over %s\n", N.NEW, N.DATA) >= 0;
    case HEAL_DONE:
        return printf("an earlier event cut off after its move would be finished: its note %s removed\n", PATH) >= 0;
    case HEAL_PUT_BACK:
        return printf("an earlier event whose new list %s is gone would be undone: %s %s, the stamp in %s put back\n", N.NEW, N.KEPT,
                      HAS_DATA ? "removed" : "made the list again", N.ROL) >= 0;
    case HEAL_UNDO:
        return printf("an earlier event cut off would be undone: the stamp in %s put back, its new list %s removed\n", N.ROL, N.NEW) >= 0;
    }
    return true;
}

// --dry-run: what the event would do, on stdout, with nothing changed: no
// lock taken or made, nothing healed. The status is the event's.
static int DRY_RUN(const OPTIONS *O, const EVENT *E, const char *NAME)
{
    bool OK = SAY_HEALING(E->NOTE) && SAY_HEALING(E->OLD_NOTE);
    const char *SCRIPT_NOTES[] = {".ran", ".pending"};
    for (int I = 0; OK && I < 2; I++) {
        char MARK[OS_NAME_MAX];
        OS_NODE NODE;
        if (JOIN(MARK, E->DATA, SCRIPT_NOTES[I]) && THERE(MARK, &NODE, &OK) && OK)
            OK = printf("the note %s of an earlier calling script would be finished\n", MARK) >= 0;
    }
    if (!OK)
        return 1;
    // Undoing an earlier event puts its stamp back, which this one then reads.
    static NOTE PENDING;
    OS_NODE KEPT;
    bool HAS_DATA;
    int32_t CURR = 0, PREV = 0;
    bool CLOCK = TODAY_STAMP(&CURR);
    OS_EARLIER WAS;
    STAMP_READ STORED = READ_STAMP(FN_ROL, &PREV, &WAS);
    for (int I = 0; I < 2; I++) {
        HEALING H = PLAN_HEAL(I == 0 ? E->NOTE : E->OLD_NOTE, &PENDING, &KEPT, &HAS_DATA, UNTOUCHED);
        if (H == HEAL_PUT_BACK || H == HEAL_UNDO) {
            STORED = !PENDING.WAS_THERE || PENDING.WAS_N < 4 ? STAMP_NONE : STAMP_FOUND;
            PREV = STAMP_FROM_BYTES(PENDING.WAS);
        }
    }
    if (STORED == STAMP_READ_FAILED || !CLOCK) {
        SAY(CLOCK ? "can't read the rollover file %s: %s; %s" : "can't read the clock%.0s: %s; %s", FN_ROL, OS_WHY(), UNTOUCHED);
        return 1;
    }
    OS_NODE LIST;
    const bool HAS_LIST = THERE(E->DATA, &LIST, &OK) && LIST.KIND == OS_REGULAR;
    const bool ROLLOVER = STORED == STAMP_FOUND && CURR > PREV;
    char KEPT_NAME[OS_NAME_MAX] = "", A[32], B[32];
    if (!OK || (ROLLOVER && HAS_LIST && !FREE_KEPT_NAME(E->DATA, PREV, KEPT_NAME))) {
        SAY("can't look at the list %s or its kept names: %s; %s", E->DATA, OS_WHY(), UNTOUCHED);
        return 1;
    }
    if (STORED != STAMP_FOUND)
        OK = printf("the first event: %s holds no stamp, and today's %ld (%s) would be stored\n", FN_ROL, (long)CURR, DAY_OF(CURR, A)) >= 0;
    else if (ROLLOVER)
        OK = printf("a new day: the stamp %ld (%s) would become %ld (%s)\n", (long)PREV, DAY_OF(PREV, A), (long)CURR, DAY_OF(CURR, B)) >= 0;
    else
        OK = printf("the same day: the stamp %ld (%s)%s\n", (long)PREV, DAY_OF(PREV, A),
                    PREV > CURR ? ", later than today's, which would not be stored" : "") >= 0;
    if (OK && ROLLOVER)
        OK = HAS_LIST ? printf("the list %s would be kept as %s and start afresh with the TEXT\n", E->DATA, KEPT_NAME) >= 0
                      : printf("there is no list %s to keep: it would start afresh with the TEXT\n", E->DATA) >= 0;
    else if (OK)
        OK = printf("the lines of %s that hold \"%s\" would go, and the TEXT would come last\n", E->DATA, NAME) >= 0;
    if (OK && O->KEEP >= 0)
        OK = PRUNE(E, O->KEEP, KEPT_NAME[0] ? KEPT_NAME : NULL, true);
    if (!OK || printf("nothing was changed (a dry run)\n") < 0 || fflush(stdout) != 0) {
        SAY("can't write to stdout; %s", UNTOUCHED);
        return 1;
    }
    return O->STATUS ? (ROLLOVER ? 98 : 99) : 0;
}

// --locked: the locks taken and earlier events healed as for an event, then
// the command runs in the caller's FOLDER, and its status is the recorder's.
// Healing may have put another file in the list's place, whose lock is taken
// too.
static int RUN_LOCKED(const OPTIONS *O, const EVENT *E, const char *FOLDER)
{
    static const char NOT_RUN[] = "the command was not run";
    OS_NODE HELD, NOW;
    if (!TAKE_LOCKS(E, O->WAIT, NOT_RUN))
        return 1;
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

static int RECORD_EVENT(int argc, char **argv)
{
    OPTIONS O;
    switch (READ_OPTIONS(argc, argv, &O)) {
    case 1:
        return 1;
    case 2:
        return 0;
    }
    if (O.NAME && (!ENTRY_OK("NAME", O.NAME) || !ENTRY_OK("TEXT", O.TEXT)))
        return 1;

    // The command of --locked runs where it was given, whatever the job's
    // folder.
    static char CALLER[OS_FOLDER_MAX];
    if (O.LOCKED && !OS_WORKING_FOLDER(CALLER)) {
        SAY("can't tell the working folder, where the command would run: %s; %s", OS_WHY(), UNTOUCHED);
        return 1;
    }
    // Relative paths of the job file are taken from its folder.
    char JOB_FOLDER[OS_NAME_MAX];
    const char *JOB;
    OS_SPLIT(O.JOB, JOB_FOLDER, &JOB);
    if (!OS_ENTER_FOLDER(JOB_FOLDER)) {
        SAY("can't enter the folder %s of the job file: %s; %s", JOB_FOLDER, OS_WHY(), UNTOUCHED);
        return 1;
    }
    char NAME[ITEM_SIZE] = "", DATA[ITEM_SIZE] = "";
    SEEN SEEN = {};
    bool UTF8 = false;
    if (!CHECK_JOB_FILE(O.JOB, JOB) || !READ_JOB_FILE(O.JOB, JOB, NAME, DATA, &UTF8, &SEEN))
        return 1;
    OS_PATHS_IN_UTF8(UTF8);
    const char *LINES[] = {NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG};
    char READING[256];
    if (!OS_JOB_ENCODING_CLEAR(LINES, 6, UTF8, READING, sizeof READING)) {
        SAY("the job file %s: %s; %s", O.JOB, READING, UNTOUCHED);
        return 1;
    }
    if (!O.LOCKED && !ENTRY_OF(&O, UTF8, NAME, DATA))
        return 1;

    static EVENT E;
    if (!CHECK_PATHS(O.JOB, &SEEN.ID[0], &E))
        return 1;
    if (O.DRY_RUN)
        return DRY_RUN(&O, &E, NAME);
    if (O.LOCKED)
        return RUN_LOCKED(&O, &E, CALLER);
    if (!TAKE_LOCKS(&E, O.WAIT, NOT_RECORDED) || !HEAL_ALL(&E, O.WAIT, NOT_RECORDED))
        return 1;

    int32_t CURR = 0, PREV = 0;
    bool CLOCK = TODAY_STAMP(&CURR);
    OS_EARLIER WAS;
    const STAMP_READ STORED = READ_STAMP(FN_ROL, &PREV, &WAS);
    if (STORED == STAMP_READ_FAILED) {
        // Not "no stamp": the run may read it after all, and undoing that
        // run would then remove the rollover file.
        SAY("can't read the rollover file %s: %s; %s", FN_ROL, OS_WHY(), NOT_RECORDED);
        return 1;
    }
    const bool FOUND = STORED == STAMP_FOUND;
    OS_NODE LIST;
    bool OK = true;
    bool HAS_LIST = THERE(E.DATA, &LIST, &OK) && LIST.KIND == OS_REGULAR;
    if (!OK) {
        SAY("can't look at the list %s: %s; %s", E.DATA, OS_WHY(), NOT_RECORDED);
        return 1;
    }
    const bool ROLLOVER = CLOCK && FOUND && CURR > PREV;
    // Only a new day with a list to keep changes two things.
    const bool NOTED = ROLLOVER && HAS_LIST;
    static NOTE N;
    if (NOTED) {
        N = {};
        snprintf(N.DATA, sizeof N.DATA, "%s", E.DATA);
        snprintf(N.NEW, sizeof N.NEW, "%s", E.NEW);
        snprintf(N.ROL, sizeof N.ROL, "%s", E.ROL);
        N.WAS_THERE = WAS.THERE;
        N.WAS_N = WAS.N;
        memcpy(N.WAS, WAS.BYTES, WAS.N);
        N.CURR = CURR;
        if (!FREE_KEPT_NAME(E.DATA, PREV, N.KEPT)) {
            SAY("can't find a free name to keep the finished day's list %s under: %s; %s", E.DATA, OS_WHY(), NOT_RECORDED);
            return 1;
        }
        // The run flushes the new list's folder after writing it and before
        // it stores the stamp: when that is the note's folder, the note's
        // name is on the disk by then without a flush of its own.
        if (!WRITE_NOTE(&E, &N, strcmp(E.FOLDER, E.NEW_FOLDER) != 0))
            return 1;
    }

    static char LOG_WHY[LOG_WHY_MAX];
    const int STATUS = RUN_JOB(NAME, DATA, CLOCK ? &CURR : NULL, &SEEN, LOG_WHY);
    if (STATUS != 1 && (STATUS == 98) != ROLLOVER) {
        // The stamp changed between the recorder's look and the run's.
        OS_EARLIER UNDO = WAS;
        bool BACK = OS_PUT_BACK(FN_ROL, &UNDO) && OS_REMOVE_NAME(FN_TMP) && (!NOTED || OS_REMOVE_NAME(E.NOTE));
        SAY("the rollover file %s changed while the event ran; %s", FN_ROL,
            BACK ? NOT_RECORDED : "the next event puts the list back as it was");
        return 1;
    }
    if (STATUS == 1) {
        char WHY[OS_NAME_MAX + 300];
        LAST_LOG_LINE(LOG_WHY, WHY, sizeof WHY);
        bool BACK = OS_REMOVE_NAME(FN_TMP);
        if (BACK && NOTED) {
            OS_EARLIER UNDO = WAS;
            BACK = OS_PUT_BACK(FN_ROL, &UNDO) && OS_REMOVE_NAME(E.NOTE);
        }
        SAY("the run failed: %s; %s", WHY, BACK ? NOT_RECORDED : "the next event puts the list back as it was");
        return 1;
    }

    static char WHY[WHY_MAX];
    if (NOTED && !KEEP(E.DATA, N.KEPT, E.FOLDER, WHY)) {
        // Not kept: the event is undone now, or from the note by the next one.
        OS_EARLIER UNDO = WAS;
        bool BACK = OS_REMOVE_NAME(N.KEPT) && OS_PUT_BACK(FN_ROL, &UNDO) && OS_REMOVE_NAME(FN_TMP) && OS_REMOVE_NAME(E.NOTE);
        SAY("%s; %s", WHY, BACK ? NOT_RECORDED : "the next event puts the list back as it was");
        return 1;
    }
    if (!MOVE_OVER(FN_TMP, E.DATA, &LIST, E.FOLDER, E.NEW_FOLDER, O.WAIT, WHY)) {
        if (NOTED) {
            SAY("%s; the event is not recorded yet: the next event finishes it", WHY);
            return 1;
        }
        // The same day: a new list still there was not moved, so the list is
        // as it was and the new list goes; one gone was moved over it.
        // A stamp the run stored (the first event, or a new day with no list
        // to keep) goes back too, so that the next event finds the day as
        // it was.
        OS_NODE LEFT;
        bool LOOKED = true;
        const bool MOVED = !THERE(FN_TMP, &LEFT, &LOOKED);
        OS_EARLIER UNDO = WAS;
        const bool STAMPED = !FOUND || ROLLOVER;
        SAY("%s; %s", WHY,
            !LOOKED ? "the event may not be recorded"
            : MOVED ? "the event is in the list, but may not be on the disk yet"
            : OS_REMOVE_NAME(FN_TMP) && (!STAMPED || OS_PUT_BACK(FN_ROL, &UNDO))
                ? NOT_RECORDED
                : "the event is not recorded and the list is as it was; the next event writes the new list afresh");
        return 1;
    }
    if (NOTED && !OS_REMOVE_NAME(E.NOTE)) {
        SAY("the event is recorded, but its note %s can't be removed: %s; the next event removes it", E.NOTE, OS_WHY());
        return 1;
    }
    // Recorded: what is said now doesn't change that, and says so.
    if (*LOG_WHY)
        SAY("the event is recorded, but its log %s could not be written: %s", FN_LOG, LOG_WHY);
    if (CLOCK && FOUND && PREV > CURR) {
        char A[32], B[32];
        SAY("the event is recorded, but the rollover file %s holds the stamp %ld (%s), later than today's %ld (%s), so the list "
            "won't start afresh before that day: if the clock was ahead, remove %s and the next event stores today's",
            FN_ROL, (long)PREV, DAY_OF(PREV, A), (long)CURR, DAY_OF(CURR, B), FN_ROL);
    }
    if (O.KEEP >= 0 && !PRUNE(&E, O.KEEP, NOTED ? N.KEPT : NULL, false))
        return 1;
    return O.STATUS ? STATUS : 0;
}

int RECORD(int argc, char **argv)
{
    const int STATUS = RECORD_EVENT(argc, argv);
    // A scheduler keeps no stderr: the failure goes where its user looks.
    if (STATUS == 1 && SAID[0])
        OS_LOG_FAILURE(SAID);
    return STATUS;
}
