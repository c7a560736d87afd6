#include "check_paths.h"

#include "job_file.h"
#include "mounts.h"

#include <cstdio>
#include <cstring>

bool CHECK_JOB_FILE(const char *GIVEN, const char *JOB, bool ROOT)
{
    OS_NODE NODE;
    if (!ROOT)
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

bool READ_JOB_FILE(const char *GIVEN, const char *JOB, char *NAME, char *DATA, bool *UTF8, SEEN *SEEN)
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

bool ENTRY_OF(const OPTIONS *O, bool UTF8, char *NAME, char *DATA)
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

// What one pass of the refusals has looked at, so that a folder that holds
// several of the event's files, or a file looked at twice, costs one look.
// HERE is the working folder as the pass told it (OS_HERE), which "."
// names too.
enum { LOOKS_MAX = 8 };
struct LOOKS {
    int N;
    const char *PATH[LOOKS_MAX];
    OS_NODE NODE[LOOKS_MAX];
    char HERE[OS_PATH_MAX];
    PATH_SHELF SHELF;
    char ROOM[SHELF_SPACE(LOOKS_MAX)];
};

// OS_LOOK, once per path in a pass; a failure is not kept, and says why.
static bool LOOK(LOOKS *L, const char *PATH, OS_NODE *NODE)
{
    if (*L->HERE && strcmp(PATH, L->HERE) == 0)
        PATH = ".";
    for (int I = 0; I < L->N; I++)
        if (strcmp(L->PATH[I], PATH) == 0) {
            *NODE = L->NODE[I];
            return true;
        }
    if (!OS_LOOK(PATH, NODE))
        return false;
    char *KEPT = SHELF_NEXT(&L->SHELF);
    if (L->N < LOOKS_MAX && KEPT && snprintf(KEPT, OS_PATH_MAX, "%s", PATH) < OS_PATH_MAX) {
        L->PATH[L->N] = SHELF_KEEP(&L->SHELF);
        L->NODE[L->N++] = *NODE;
    }
    return true;
}

// OS_RESOLVED, whose folder, when it is the last one resolved (FOLDER), is
// not resolved again: OS_RESOLVED spells a path as its folder's real path and
// a separator (PREFIX), then its last name.
static bool RESOLVE(const char *PATH, char OUT[OS_PATH_MAX], char FOLDER[OS_PATH_MAX], char PREFIX[OS_PATH_MAX], const char *WORKING)
{
    char HERE[OS_PATH_MAX];
    const char *BASE;
    OS_SPLIT(PATH, HERE, &BASE);
    if (*FOLDER && strcmp(HERE, FOLDER) == 0 && *BASE && strcmp(BASE, ".") != 0 && strcmp(BASE, "..") != 0)
        return snprintf(OUT, OS_PATH_MAX, "%s%s", PREFIX, BASE) < OS_PATH_MAX;
    if (!OS_RESOLVED(PATH, OUT, WORKING))
        return false;
    snprintf(FOLDER, OS_PATH_MAX, "%s", HERE);
    snprintf(PREFIX, OS_PATH_MAX, "%.*s", (int)(strlen(OUT) - strlen(BASE)), OUT);
    return true;
}

// True when FOLDER, that of WHOSE file, is a folder; else it says what is
// there, or the system's words for why that can't be told.
static bool FOLDER_THERE(LOOKS *L, const char *WHOSE, const char *FOLDER)
{
    OS_NODE NODE;
    if (!LOOK(L, FOLDER, &NODE)) {
        SAY("can't look at the %s's folder %s: %s; %s", WHOSE, FOLDER, OS_WHY(), UNTOUCHED);
        return false;
    }
    if (NODE.KIND != OS_FOLDER) {
        SAY("the %s's folder %s %s; %s", WHOSE, FOLDER, NODE.KIND == OS_NOTHING ? "doesn't exist" : "is not a folder", UNTOUCHED);
        return false;
    }
    return true;
}

// Whether two paths told as one file are two now: looked at one after the
// other, before the locks, while another event renamed its new list over
// its list, the new list and the list can seem one file. Looked at again,
// the rename made, they are told apart (the job file's identity, KNOWN,
// stays as it was told).
static bool MOVED_MEANWHILE(const char *A, const char *B, const OS_FILE_ID *KNOWN)
{
    static OS_FILE_ID AGAIN_A, AGAIN_B;
    static char ROOM_A[OS_PATH_MAX], ROOM_B[OS_PATH_MAX];
    // A network file system's client is asked for the folders' names anew,
    // as after the locks.
    const char *BOTH[] = {A, B};
    for (const char *PATH : BOTH) {
        char FOLDER[OS_PATH_MAX];
        const char *BASE;
        OS_SPLIT(PATH, FOLDER, &BASE);
        (void)OS_LOOK_AFRESH(FOLDER); // a folder that can't be opened is told below
    }
    OS_IDENTIFY(A, &AGAIN_A, ROOM_A);
    if (KNOWN)
        AGAIN_B = *KNOWN;
    else
        OS_IDENTIFY(B, &AGAIN_B, ROOM_B);
    return !SAME_FILE(&AGAIN_A, &AGAIN_B);
}

// The paths that can't be told: one too long for the room, or one with a
// line end, which a note can't hold.
static bool CANT_TELL(const char *JOB)
{
    SAY("%s: can't tell where its files are (a path too long, or one with a line end); %s", JOB, UNTOUCHED);
    return false;
}

bool CHECK_PATHS(const char *JOB, const OS_IDENTITY *JOB_ID, EVENT_FILES *E, bool AGAIN)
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

    static LOOKS L;
    L.N = 0;
    L.SHELF = {L.ROOM, sizeof L.ROOM, 0};
    // Told where a path is taken from it; else the paths can't be told, below.
    L.HERE[0] = '\0';
    const bool RELATIVE = !OS_IS_ABSOLUTE(FN_DATA) || !OS_IS_ABSOLUTE(FN_TMP) || !OS_IS_ABSOLUTE(FN_ROL) || !OS_IS_ABSOLUTE(FN_LOG);
    const bool HERE_TOLD = !RELATIVE || OS_HERE(L.HERE);
    char FOLDER[OS_PATH_MAX];
    const char *BASE;
    OS_NODE NODE, FILES_SEEN[4];
    OS_SPLIT(FN_DATA, FOLDER, &BASE);
    if (!FOLDER_THERE(&L, "data file", FOLDER))
        return false;
    if (!LOOK(&L, FN_DATA, &NODE)) {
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
    FILES_SEEN[0] = NODE;
    // A linked list is replaced where it is, so that every name of it sees
    // the new list. Each pass tells the event's paths afresh.
    FILES_IN(E, E->SHELF.ROOM);
    static char TOLD[OS_PATH_MAX];
    const char *GIVEN[] = {FN_DATA, FN_TMP, FN_ROL, FN_LOG};
    const char **WHOLE[] = {&E->DATA, &E->NEW, &E->ROL, &E->LOG};
    char *const TO[] = {TOLD};
    bool OK = HERE_TOLD;
    for (int I = 0; I < 4 && OK; I++)
        OK = (I == 0 && NODE.KIND == OS_REGULAR ? OS_REAL_PATH_LOOKED(FN_DATA, &NODE, L.HERE, TOLD)
                                                : OS_ABSOLUTE_ALL(&GIVEN[I], 1, TO, L.HERE)) &&
             KEEP_PATH(E, TOLD, WHOLE[I]);
    OS_SPLIT(E->DATA, TOLD, &BASE);
    OK = OK && KEEP_PATH(E, TOLD, &E->FOLDER);
    if (!OK || strpbrk(E->DATA, "\r\n") || !HIDDEN_BESIDE(TOLD, E->DATA, ".note") || !KEEP_PATH(E, TOLD, &E->NOTE) ||
        !JOIN(TOLD, E->DATA, ".note") || !KEEP_PATH(E, TOLD, &E->OLD_NOTE) || strpbrk(E->NEW, "\r\n") || strpbrk(E->ROL, "\r\n")) {
        return CANT_TELL(JOB);
    }

    E->NEW_AS_GIVEN = FN_TMP;
    E->ROL_AS_GIVEN = FN_ROL;
    E->LOG_AS_GIVEN = FN_LOG;
    OS_SPLIT(E->NEW, TOLD, &BASE);
    if (!KEEP_PATH(E, TOLD, &E->NEW_FOLDER))
        return CANT_TELL(JOB);
    if (!LOOK(&L, FN_TMP, &NODE)) {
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
        if (!FOLDER_THERE(&L, WHAT[I], FOLDER))
            return false;
    }
    bool SAME = false;
    if (!FOLDER_THERE(&L, "new list", E->NEW_FOLDER))
        return false;
    // One spelling of each place, whatever the job file's ("../list.new", a
    // linked folder): the locks are named and ordered by it, so that two job
    // files of one list never take them in two orders, and a note names the
    // files by it.
    char RESOLVED_FOLDER[OS_PATH_MAX] = "", PREFIX[OS_PATH_MAX];
    for (int I = 1; I < 4; I++)
        if (!RESOLVE(GIVEN[I], TOLD, RESOLVED_FOLDER, PREFIX, L.HERE) || !KEEP_PATH(E, TOLD, WHOLE[I])) {
            SAY("%s: can't tell where its files are: %s; %s", JOB, OS_WHY(), UNTOUCHED);
            return false;
        }
    OS_SPLIT(E->NEW, TOLD, &BASE);
    if (!KEEP_PATH(E, TOLD, &E->NEW_FOLDER))
        return CANT_TELL(JOB);
    // Real paths, no link among them: what their looks found is the folder.
    OS_NODE A, B;
    if (LOOK(&L, E->FOLDER, &A) && LOOK(&L, E->NEW_FOLDER, &B) && A.KIND == OS_FOLDER && B.KIND == OS_FOLDER)
        SAME = A.ID.VOLUME == B.ID.VOLUME;
    else if (!OS_SAME_VOLUME(E->FOLDER, E->NEW_FOLDER, &SAME)) {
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
        if (!LOOK(&L, WRITTEN[I], &NODE)) {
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
        FILES_SEEN[I + 1] = NODE;
    }
    for (int I = 0; I < 4; I++)
        E->KIND[I] = FILES_SEEN[I].KIND;
    E->DATA_NODE = FILES_SEEN[0];
    E->DATA_NODE.LINK = false; // E->DATA is its target's path
    // No one else may plant a name where the event writes or heals from: in
    // a folder every user can write (sticky /tmp included), and as root in
    // one that its group or another owner can. A group-writable folder is a
    // team's for an ordinary user, whose group is trusted with the list.
    // The folders, the recorder's own names and two more, side by side.
    static char ROOM[SHELF_SPACE(3 + 11 + 2)];
    PATH_SHELF SHELF = {ROOM, sizeof ROOM, 0};
    const char *FOLDERS[4] = {E->FOLDER};
    for (int I = 0; I < 3; I++) {
        OS_SPLIT(WRITTEN[I], SHELF_NEXT(&SHELF), &BASE);
        FOLDERS[I + 1] = SHELF_KEEP(&SHELF);
    }
    const bool ROOT = E->ROOT;
    uint64_t SEEN_VOLUME = 0;
    for (int I = 0; I < 4; I++) {
        if (!LOOK(&L, FOLDERS[I], &NODE) || NODE.KIND != OS_FOLDER) {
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
        // Where the locks stay on this machine, another machine's event
        // would run at the same time as this one. Where the file system is
        // of this machine's own disks, the folder needs no fresh look once
        // the locks are held (TAKE_LOCKS).
        bool LOCAL = false;
        char OPTION[32] = "";
        if (!AGAIN && (I == 0 || NODE.ID.VOLUME != SEEN_VOLUME))
            OS_LOCKS_STAY_LOCAL(FOLDERS[I], &NODE.ID, &LOCAL, &E->LOCAL_VIEW[I], OPTION, sizeof OPTION);
        else if (!AGAIN)
            E->LOCAL_VIEW[I] = E->LOCAL_VIEW[I - 1];
        if (!AGAIN)
            E->VOLUME[I] = NODE.ID.VOLUME;
        E->FEW_NAMES[I] = NODE.SIZE <= FEW_NAMES_SIZE;
        SEEN_VOLUME = NODE.ID.VOLUME;
        if (LOCAL) {
            SAY("the folder %s is on a share mounted with %s, %s; %s", FOLDERS[I], OPTION, MOUNT_ADVICE(OPTION), UNTOUCHED);
            return false;
        }
    }

    // No file may be two of the event's files: a written one would destroy
    // the other. The recorder's own names count too, those of earlier
    // versions, and the notes of the calling scripts, which healing reads
    // and removes.
    enum { FILES = 18 };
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
    // The locks, the old scripts' notes, the old locks.
    const char *OF[] = {E->DATA, FN_TMP, FN_ROL, FN_LOG}, *OWN[11];
    bool FITS = true;
    for (int I = 0; I < 11 && FITS; I++) {
        char *AT = SHELF_NEXT(&SHELF);
        FITS = I < 4 ? HIDDEN_BESIDE(AT, OF[I], ".lock") : I < 7 ? JOIN(AT, E->DATA, SCRIPT_NOTES[I - 4]) : JOIN(AT, OF[I - 7], ".lock");
        OWN[I] = SHELF_KEEP(&SHELF);
    }
    if (!FITS) {
        SAY("%s: a path is too long; %s", JOB, UNTOUCHED);
        return false;
    }
    const char *PATHS[FILES] = {FN_DATA, FN_TMP, FN_ROL, FN_LOG,      OWN[0], OWN[1], OWN[2], OWN[3],  E->NOTE,
                                OWN[4],  OWN[5], OWN[6], E->OLD_NOTE, OWN[7], OWN[8], OWN[9], OWN[10], JOB};
    // One listing of the folders tells which of the recorder's names are
    // there at all; only those are looked at.
    LIST_OWN_NAMES(E);
    const int OWN_AS[11] = {LOCK_OF_DATA,         LOCK_OF_DATA + 1,     LOCK_OF_DATA + 2,     LOCK_OF_DATA + 3,
                            SCRIPT_NOTE_NAME,     SCRIPT_NOTE_NAME + 1, SCRIPT_NOTE_NAME + 2, OLD_LOCK_OF_DATA,
                            OLD_LOCK_OF_DATA + 1, OLD_LOCK_OF_DATA + 2, OLD_LOCK_OF_DATA + 3};
    for (int I = 0; I < 11; I++) {
        if ((I >= 4 && I < 7) || E->LISTED[OWN_AS[I]] != OS_LISTED_UNTOLD)
            continue; // missing, or a plain file: no link
        if (!OS_LOOK(OWN[I], &NODE)) {
            SAY("can't look at the lock %s: %s; %s", OWN[I], OS_WHY(), UNTOUCHED);
            return false;
        }
        if (NODE.LINK) {
            SAY("the lock %s is a symbolic link, which the recorder never follows; %s", OWN[I], UNTOUCHED);
            return false;
        }
    }
    // A note is read only as a plain file, never through a link: healing
    // checks again when it reads it.
    const char *NOTES[] = {E->NOTE, E->OLD_NOTE};
    const int NOTE_AS[] = {OWN_NOTE, OLD_NOTE_NAME};
    for (int I = 0; I < 2; I++) {
        const char *NOTE = NOTES[I];
        if (E->LISTED[NOTE_AS[I]] != OS_LISTED_UNTOLD)
            continue;
        if (!OS_LOOK(NOTE, &NODE)) {
            SAY("can't look at the note %s: %s; %s", NOTE, OS_WHY(), UNTOUCHED);
            return false;
        }
        if (NODE.LINK || (NODE.KIND != OS_NOTHING && NODE.KIND != OS_REGULAR)) {
            SAY("the note %s is not a plain file (a link, a FIFO, a device or a folder), and is never read: if no event of this "
                "list was cut off, remove it; %s",
                NOTE, UNTOUCHED);
            return false;
        }
    }
    // The same-file rule holds the run's own files at their opens; the
    // recorder's names among them were told before the wait.
    if (AGAIN)
        return true;
    // The places of files not there yet, side by side.
    static OS_FILE_ID ID[FILES];
    static char PLACES[SHELF_SPACE(FILES + 1)];
    PATH_SHELF PLACED = {PLACES, sizeof PLACES, 0};
    const char *RESOLVED[] = {E->DATA, E->NEW, E->ROL, E->LOG};
    for (int I = 0; I < 4; I++) {
        OS_IDENTIFY_LOOKED(PATHS[I], &FILES_SEEN[I], I > 0 || FILES_SEEN[0].KIND == OS_REGULAR ? RESOLVED[I] : NULL, &ID[I],
                           SHELF_NEXT(&PLACED));
        if (ID[I].PLACED)
            (void)SHELF_KEEP(&PLACED);
    }
    // Each own name's place in PATHS.
    const int OWN_AT[NOTE_BESIDE_NEW_NAME] = {4, 5, 6, 7, 13, 14, 15, 16, 8, 12, 9, 10, 11};
    for (int W = 0; W < NOTE_BESIDE_NEW_NAME; W++) {
        // Told missing by the listing: nothing there, and no link. Its place
        // is its folder's real path and its name where the folder is real.
        const bool REAL_FOLDER = (W < OWN_NOTE && W % 4 != 0) || FILES_SEEN[0].KIND == OS_REGULAR;
        static char WHERE[OS_PATH_MAX];
        const OS_NODE NOTHING = {};
        OS_FILE_ID *AT = &ID[OWN_AT[W]];
        if (E->LISTED[W] == OS_LISTED_NOTHING && REAL_FOLDER && OWN_PATH(E, W, WHERE))
            OS_IDENTIFY_LOOKED(PATHS[OWN_AT[W]], &NOTHING, WHERE, AT, SHELF_NEXT(&PLACED));
        else
            OS_IDENTIFY(PATHS[OWN_AT[W]], AT, SHELF_NEXT(&PLACED));
        if (AT->PLACED)
            (void)SHELF_KEEP(&PLACED);
    }
    ID[FILES - 1].STATE = OS_FILE_ID::EXISTS;
    ID[FILES - 1].OPEN = *JOB_ID;
    ID[FILES - 1].PLACED = false;
    for (int I = 0; I < FILES; I++)
        for (int J = I + 1; J < FILES; J++)
            if (SAME_FILE(&ID[I], &ID[J]) && !MOVED_MEANWHILE(PATHS[I], PATHS[J], J == FILES - 1 ? &ID[J] : NULL)) {
                SAY("%s: the %s %s is also the %s %s; %s", JOB, NAMES[I], PATHS[I], NAMES[J], PATHS[J], UNTOUCHED);
                return false;
            }
    // Two more names the event writes: the note's second name beside the
    // new list (one file with the note while an event is pending), and the
    // rollover file's owner.
    const char *MORE[2];
    static OS_FILE_ID MORE_ID;
    const char *MORE_NAMES[] = {"note beside the new list", "rollover file's owner"};
    FITS = HIDDEN_BESIDE(SHELF_NEXT(&SHELF), E->NEW, ".note");
    MORE[0] = SHELF_KEEP(&SHELF);
    if (!FITS || !HIDDEN_BESIDE(SHELF_NEXT(&SHELF), E->ROL, ".owner")) {
        SAY("%s: a path is too long; %s", JOB, UNTOUCHED);
        return false;
    }
    MORE[1] = SHELF_KEEP(&SHELF);
    const int MORE_AS[] = {NOTE_BESIDE_NEW_NAME, OWNER_NAME};
    for (int X = 0; X < 2; X++) {
        // Told missing by the listing: placed by its path, whose folder is
        // real (that of the resolved new list or rollover file).
        const OS_NODE NOTHING = {};
        if (E->LISTED[MORE_AS[X]] == OS_LISTED_NOTHING)
            OS_IDENTIFY_LOOKED(MORE[X], &NOTHING, MORE[X], &MORE_ID, SHELF_NEXT(&PLACED));
        else
            OS_IDENTIFY(MORE[X], &MORE_ID, SHELF_NEXT(&PLACED));
        for (int I = 0; I < FILES; I++)
            if ((X > 0 || PATHS[I] != E->NOTE) && SAME_FILE(&ID[I], &MORE_ID) && !MOVED_MEANWHILE(PATHS[I], MORE[X], NULL)) {
                SAY("%s: the %s %s is also the %s %s; %s", JOB, NAMES[I], PATHS[I], MORE_NAMES[X], MORE[X], UNTOUCHED);
                return false;
            }
    }
    return true;
}
