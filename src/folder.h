// Names in folders: what a path names, creating a file that is new,
// renaming, linking and removing a name, listing a folder and telling its
// file system. Flushing a folder is file access's (OS_FLUSH_FOLDER). Paths
// are spelt as the job file spells them (see the UTF-8 switch).
#pragma once

#include "file_access.h"

#include <cstdint>
#include <cstdio>

enum OS_KIND { OS_NOTHING, OS_REGULAR, OS_FOLDER, OS_OTHER };

// What a path names, its links followed. LINK tells whether the path itself
// is a symbolic link (a reparse point on Windows), which may lead nowhere:
// KIND is then OS_NOTHING.
struct OS_NODE {
    OS_KIND KIND;
    bool LINK;
    OS_IDENTITY ID;        // the file's identity, when it is there
    unsigned MODE;         // permission bits (POSIX)
    uint32_t OWNER, GROUP; // (POSIX)
    unsigned LINKS;        // names the file has
    uint64_t SIZE;         // bytes, of a plain file (a folder's, as its file system counts them)
};

// False when what is at PATH can't be told (no permission on a folder, an
// I/O error); nothing there is OS_NOTHING and true.
bool OS_LOOK(const char *PATH, OS_NODE *NODE);

// True when the two nodes are one file that is there.
inline bool OS_SAME_NODE(const OS_NODE *A, const OS_NODE *B)
{
    return A->KIND != OS_NOTHING && B->KIND != OS_NOTHING && A->ID.VOLUME == B->ID.VOLUME && A->ID.INDEX == B->ID.INDEX;
}

// OS_IDENTIFY of PATH, which OS_LOOK told as NODE: on POSIX, nothing there
// and no link is placed at RESOLVED (the real path of its folder and its
// name), when given, with no further look, and a plain file or a folder
// that is no link takes NODE's identity. NODE must have been told in the
// same pass as the identities it is compared with: a clash between it and
// one told later is looked at again before it is believed, since the
// system may have given its number to a new file meanwhile. Anything else
// is looked at again.
void OS_IDENTIFY_LOOKED(const char *PATH, const OS_NODE *NODE, const char *RESOLVED, OS_FILE_ID *ID, char *ROOM);

// The folder part of PATH ("." when it has none) and its last name.
void OS_SPLIT(const char *PATH, char FOLDER[OS_PATH_MAX], const char **BASE);

// True when PATH names the same place from every working folder.
bool OS_IS_ABSOLUTE(const char *PATH);

// PATH made absolute from the working folder, its own links not followed.
// False when it doesn't fit.
bool OS_ABSOLUTE(const char *PATH, char OUT[OS_PATH_MAX]);

// The working folder as the calls below take it (HERE): its real path on
// POSIX, told once for several paths; "" on Windows, where they tell it
// themselves. False when it can't be told.
bool OS_HERE(char HERE[OS_PATH_MAX]);

// OS_ABSOLUTE of each of COUNT paths into TO, the working folder told once
// (HERE from OS_HERE, or "").
bool OS_ABSOLUTE_ALL(const char *const *PATHS, int COUNT, char *const *TO, const char *HERE);

// PATH with the links of its folder followed, absolute, its last name as it
// is (a link there not followed): the one spelling of a place however the
// job file spells it ("../x", a linked folder). False when the folder can't
// be resolved or the path doesn't fit. A path with no folder of its own is
// in HERE (from OS_HERE), with no further look when it is told.
bool OS_RESOLVED(const char *PATH, char OUT[OS_PATH_MAX], const char *HERE);

// PATH with every link followed, absolute. False when it leads nowhere.
bool OS_REAL_PATH(const char *PATH, char OUT[OS_PATH_MAX]);

// OS_REAL_PATH of PATH, which OS_LOOK told as NODE: a name in the working
// folder HERE (from OS_HERE) that is no link is HERE and the name, with no
// further look.
bool OS_REAL_PATH_LOOKED(const char *PATH, const OS_NODE *NODE, const char *HERE, char OUT[OS_PATH_MAX]);

// Makes FOLDER the working folder.
bool OS_ENTER_FOLDER(const char *FOLDER);

// Creates PATH, which must not be there, for binary writing; a link at PATH
// is never followed. NULL on failure (OS_TAKEN() then tells whether a name
// was there).
FILE *OS_CREATE_NEW(const char *PATH);

// Renames FROM to TO, in one step, replacing a file at TO.
bool OS_RENAME_OVER(const char *FROM, const char *TO);

// OS_RENAME_OVER for the move that commits an event: on Windows, while
// another program holds FROM or TO open (a viewer, a backup, a virus
// scanner), the move is tried again for up to WAIT_SECONDS (two at least),
// said once on stderr when it is a terminal; a refusal that may be brief
// has the two seconds of every rename, and any other failure fails at once.
// Elsewhere a rename is never held up, and this is one.
bool OS_MOVE_OVER_WAITING(const char *FROM, const char *TO, long WAIT_SECONDS);

// Gives the file EXISTING the further name NEW, which must not be taken.
// OS_NO_LINKS() tells, after a failure, that the file system has no hard
// links.
bool OS_LINK(const char *EXISTING, const char *NEW);

// Removes the name PATH (a link, not what it leads to; an empty path names
// nothing). True when nothing is there afterwards. A file the run made
// through a link is put back as not there with OS_PUT_BACK.
bool OS_REMOVE(const char *PATH);

// Removes the empty folder PATH.
bool OS_REMOVE_FOLDER(const char *PATH);

// Gives TO the permission bits of FROM and, run as root, its owner and group.
bool OS_COPY_MODE(const OS_NODE *FROM, const char *TO);

// The names in a folder, one at a time. OS_FOLDER_NEXT gives NULL at the end;
// *FAILED tells a read error from it.
struct OS_FOLDER_LIST;
OS_FOLDER_LIST *OS_FOLDER_OPEN(const char *FOLDER);
const char *OS_FOLDER_NEXT(OS_FOLDER_LIST *L, bool *FAILED);
void OS_FOLDER_CLOSE(OS_FOLDER_LIST *L);

// What one listing of FOLDER tells of each of NAMES (COUNT of them, last
// names in it): nothing there; a plain file, not a link; or something else,
// or a name the listing can't tell (its kind not given, a name that the file
// system may take for another spelt otherwise), which OS_LOOK tells. False,
// all of them OS_LISTED_UNTOLD, when the folder can't be listed (and where
// names have more spellings than a listing shows: on Windows).
enum OS_LISTED { OS_LISTED_UNTOLD, OS_LISTED_NOTHING, OS_LISTED_PLAIN };
bool OS_LIST_NAMES(const char *FOLDER, const char *const *NAMES, int COUNT, OS_LISTED *FOUND);

// After a failed call of this layer: whether a name was in the way, whether
// the file system can't make hard links, and the system's words for it.
bool OS_TAKEN();
bool OS_NO_LINKS();
const char *OS_WHY();

// Sets *SAME when the two folders are on one file system, where a rename
// from one to the other is one step. False when it can't be told.
bool OS_SAME_VOLUME(const char *FOLDER_A, const char *FOLDER_B, bool *SAME);

// True when the process runs with the rights of root (an elevated one on
// Windows, where this tells nothing and is false).
bool OS_IS_ROOT();

// Sets *LOCAL, with the mount option that says so in OPTION (CAP bytes),
// when the file system of the folder PATH, whose identity is FOLDER, keeps
// its locks on this machine, or another machine's changes out of its view
// for a while (a network share mounted so: see mounts.h). Nothing is told
// where the system doesn't say (not Linux, Windows). *DISK_VIEW tells that
// the file system is one of those known to be on this machine's own disks
// or memory, which no other machine changes, so that no other client's view
// can differ from it (not a network share, nor one that can't be told).
void OS_LOCKS_STAY_LOCAL(const char *PATH, const OS_IDENTITY *FOLDER, bool *LOCAL, bool *DISK_VIEW, char *OPTION, size_t CAP);
