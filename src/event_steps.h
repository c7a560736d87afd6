// What the recorder's rooms share: the event's files, its one line on
// stderr, and the steps that an event and healing both take (keep the
// finished day's list, move the new list over the list, choose a kept name,
// prune the kept lists).
#pragma once

#include "folder.h"

#include <cstddef>
#include <cstdint>

// The recorder's own names beside the event's files: the locks, those of
// earlier versions, the notes, the notes of the old calling scripts, the
// note's second name beside the new list and the rollover file's owner.
enum OWN_NAME {
    LOCK_OF_DATA,                                // .D.lock; then .N.lock, .R.lock, .L.lock
    OLD_LOCK_OF_DATA = LOCK_OF_DATA + 4,         // D.lock; then N.lock, R.lock, L.lock
    OWN_NOTE = OLD_LOCK_OF_DATA + 4,             // .D.note
    OLD_NOTE_NAME,                               // D.note
    SCRIPT_NOTE_NAME,                            // D.ran; then D.pending, D.pending.new
    NOTE_BESIDE_NEW_NAME = SCRIPT_NOTE_NAME + 3, // .N.note
    OWNER_NAME,                                  // .R.owner
    OWN_NAMES
};

// Paths kept side by side in ROOM, each taking its length rather than
// OS_PATH_MAX: the few short paths of an event then share a page of memory,
// where each in a buffer of its own would cost the page's first touch.
// ROOM holds CAP bytes; SHELF_SPACE(N) of them keep N paths at the worst.
struct PATH_SHELF {
    char *ROOM;
    size_t CAP, USED;
};
constexpr size_t SHELF_SPACE(int N)
{
    return (size_t)N * OS_PATH_MAX;
}

// Where the next path is written: OS_PATH_MAX bytes, or NULL once the shelf
// holds as many paths as it was given room for. SHELF_KEEP keeps the path
// written there.
char *SHELF_NEXT(PATH_SHELF *S);
const char *SHELF_KEEP(PATH_SHELF *S);

// The files of the event, absolute, so that a note names them wherever the
// next event starts; and the job file's own spellings, for its messages.
// The paths are kept side by side on SHELF (FILES_IN), "" until told.
struct EVENT_FILES {
    const char *DATA;   // the list, its links followed
    const char *FOLDER; // the list's folder
    const char *NEW, *NEW_FOLDER, *ROL, *LOG, *NOTE;
    const char *OLD_NOTE; // where versions before 1.1 wrote it
    PATH_SHELF SHELF;
    const char *NEW_AS_GIVEN, *ROL_AS_GIVEN, *LOG_AS_GIVEN;
    OS_KIND KIND[4];             // what D, N, R and L are, as the refusals found them
    OS_NODE DATA_NODE;           // what D is, as the refusals found it at its real path
    OS_LISTED LISTED[OWN_NAMES]; // the own names, as the last listing of their folders told them
    bool ROOT;                   // the event runs as root (OS_IS_ROOT), told once
    // The folders of D, N, R and L on a file system of this machine's own
    // disks (OS_LOCKS_STAY_LOCAL's DISK_VIEW), which need no fresh look once
    // the locks are held; false where it can't be told. VOLUME: each
    // folder's, as the refusals before the locks found it.
    bool LOCAL_VIEW[4];
    uint64_t VOLUME[4];
    // The folders of D, N, R and L small enough (FEW_NAMES_SIZE) that one
    // listing costs less than a look at each own name there: a listing's
    // cost grows with the names, the kept lists among them.
    bool FEW_NAMES[4];
};
enum { FEW_NAMES_SIZE = 4096 };

// The room of an EVENT_FILES' paths: each told once a pass of the
// refusals, and a few told again.
constexpr size_t FILES_ROOM = SHELF_SPACE(13);

// E's paths all "", to be kept in ROOM (FILES_ROOM bytes) once told; what
// they named before is gone.
void FILES_IN(EVENT_FILES *E, char *ROOM);

// PATH kept on E's shelf, *TO naming the copy; false, *TO as it was, when
// there is no room.
bool KEEP_PATH(EVENT_FILES *E, const char *PATH, const char **TO);

// The path of the own name WHICH of E's files into OUT; false when it
// doesn't fit.
bool OWN_PATH(const EVENT_FILES *E, int WHICH, char OUT[OS_PATH_MAX]);

// Lists the folders of E's files that hold few names (E->FEW_NAMES), each
// once, and tells in E->LISTED which of the own names are there; what isn't
// listed, or can't be, is untold. A name told missing needs no look of its
// own.
void LIST_OWN_NAMES(EVENT_FILES *E);

// One line on stderr, "rollover-record: " and FORMAT. There is nothing left
// to report its own failure to. LAST_SAID is the last line said: a failed
// event's, once the event has failed.
#if defined(__MINGW32__)
#define SAID_AS_PRINTF __attribute__((format(gnu_printf, 1, 2))) // mingw-w64's own printf, C99's formats
#elif defined(__GNUC__)
#define SAID_AS_PRINTF __attribute__((format(printf, 1, 2)))
#else
#define SAID_AS_PRINTF
#endif
void SAY(const char *FORMAT, ...) SAID_AS_PRINTF;
const char *LAST_SAID();

// What a refusal or a failure leaves, said at the end of its line.
extern const char UNTOUCHED[];    // "nothing was changed"
extern const char NOT_RECORDED[]; // "the event is not recorded and the list is as it was"

// The notes that the calling scripts of earlier versions leave beside the
// list: D.ran, D.pending, D.pending.new.
enum { SCRIPT_RAN, SCRIPT_PENDING, SCRIPT_PENDING_NEW, SCRIPT_NOTES_COUNT };
extern const char *const SCRIPT_NOTES[SCRIPT_NOTES_COUNT];

// A and B joined into OUT; false when they don't fit.
bool JOIN(char OUT[OS_PATH_MAX], const char *A, const char *B);

// The recorder's own name for PATH's lock or note: "." and PATH's last name
// and SUFFIX, in PATH's folder. Hidden, so that LIST.* matches only the kept
// lists of LIST in a folder at rest, and a cleanup by that pattern leaves
// the locks alone.
bool HIDDEN_BESIDE(char OUT[OS_PATH_MAX], const char *PATH, const char *SUFFIX);

// The second name of the note of E's event beside its new list, .N.note: an
// event of another list whose job names the same new list finds the event
// there, and finishes or undoes it before it writes over the new list.
// False when it doesn't fit.
bool NOTE_BESIDE_NEW(const EVENT_FILES *E, char OUT[OS_PATH_MAX]);

// Removes the note of E's event, and its name beside the new list first.
bool REMOVE_NOTE(const EVENT_FILES *E);

// How many bytes the plain file PATH holds, and a 64-bit sum of them
// (FNV-1a) that tells a copy of a file from another of its size; never
// through a link nor from a FIFO. False when it can't be read.
bool CONTENT_SUM(const char *PATH, uint64_t *SIZE, uint64_t *SUM);

// Whether a name is at PATH, a link to nowhere included; *OK is false when
// that can't be told.
bool THERE(const char *PATH, OS_NODE *NODE, bool *OK);

// Chooses the name to keep the finished day's list of DATA under: the first
// of DATA.DAY, DATA.DAY.2, ... that nothing takes, a link to nowhere
// included; DAY is that of the stamp PREV.
bool FREE_KEPT_NAME(const char *DATA, int32_t PREV, char OUT[OS_PATH_MAX]);

// Room for a message that names two paths.
enum { WHY_MAX = 2 * OS_PATH_MAX + 256 };

// The new list NEW takes the place of DATA, with the list's permissions
// (those of WAS), waiting WAIT seconds at most for a list that another
// program holds open (Windows); both folders are flushed. On failure WHY
// says what failed.
// ROOT: the event runs as root, and gives the new list the list's owner
// and group too.
bool MOVE_OVER(const char *NEW, const char *DATA, const OS_NODE *WAS, const char *FOLDER, const char *NEW_FOLDER, bool ROOT, long WAIT,
               char *WHY);

// Keeps the list DATA under the name KEPT, by a second name where the file
// system has them, so that DATA is there at every moment; flushes FOLDER.
bool KEEP(const char *DATA, const char *KEPT, const char *FOLDER, char *WHY);

// Removes the oldest kept lists of the event's list, by the day in their
// names, until KEEP are left: OWN_KEPT, the one this event kept (or NULL),
// counts among them as the newest and is never removed. DRY prints each name
// instead. The event is on the disk by then, and a failure says so.
bool PRUNE(const EVENT_FILES *E, long KEEP, const char *OWN_KEPT, bool DRY);

// The day of STAMP for a message: YYYY-MM-DD.
const char *DAY_OF(int32_t STAMP, char OUT[32]);
