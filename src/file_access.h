// File access, where POSIX and Windows differ: opening files in binary mode
// and telling a missing file from one that fails, creating, seeking,
// flushing, storing a few bytes in place and putting them back, and the
// identity of a file. Every file is opened in binary mode; the DOS text
// convention is applied by text_stream, never by the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Paths are read from the job file as bytes. On Windows they are UTF-8 when
// the job file starts with UTF-8's byte-order mark, and are then opened
// through the wide-character calls; otherwise they are in the ANSI code page.
// Every path the run opens after the job file is one of the job file's, so
// the spelling is a property of the run, told once here before any of them
// is used, rather than passed down through every step that names a file.
// On POSIX paths are bytes and this changes nothing.
void OS_PATHS_IN_UTF8(bool ON);

// Makes every open that writes (the log, the new list, the rollover file
// made, stored or put back) refuse a symbolic link at its path, as the
// recorder needs: it has refused links at those paths, and one planted
// between its check and the run's open must not be written through. Like
// the spelling of paths, it is a property of the whole run, told once.
// rollover on its own follows links, as it always has. On Windows, where a
// symbolic link takes rights that a job's user seldom has, it changes
// nothing.
void OS_WRITES_NEVER_FOLLOW_LINKS(bool ON);

// An entry given on the command line (UTF-8 on Windows, bytes elsewhere):
// makes the NAME or TEXT in BUF (CAP bytes) the bytes that the job file's
// encoding spells it with, which UTF8 tells (the job file starts with the
// UTF-8 mark). On Windows that is UTF-8 or the ANSI code page; elsewhere
// the bytes are left as they are. False, with WHY, when the encoding can't
// hold one of its characters.
bool OS_ENTRY_TO_JOB_ENCODING(char *BUF, size_t CAP, bool UTF8, char *WHY, size_t WHY_CAP);

// False, with WHY, when the job
// file's LINES (COUNT of them) have two readings. On Windows that is a job
// file without the UTF-8 mark whose lines are UTF-8 with characters beyond
// ASCII (Notepad's plain "UTF-8"), which the ANSI code page would read as
// other letters; elsewhere lines are bytes, and this is true.
bool OS_JOB_ENCODING_CLEAR(const char *const *LINES, int COUNT, bool UTF8, char *WHY, size_t WHY_CAP);

#ifdef _WIN32
// A path spelt as the job file spells it, in UTF-16 for the wide-character
// calls, and a UTF-16 path back in that spelling. False when it is not valid
// in its encoding (a character the ANSI code page can't hold, or bytes that
// are not UTF-8), or when it doesn't fit CAP units.
bool OS_WIDE_PATH(const char *PATH, wchar_t *TO, int CAP);
bool OS_NARROW_PATH(const wchar_t *PATH, char *TO, int CAP);
#endif

// What tells one open file from another, however its path was spelt: device
// and inode on POSIX, volume serial and file index on Windows.
struct OS_IDENTITY {
    bool DEVICE; // a device (/dev/null, NUL), which any number of streams may share
    uint64_t VOLUME, INDEX;
};

#ifdef _WIN32
// The identity of the open file H (a HANDLE); with INFO (a
// BY_HANDLE_FILE_INFORMATION), what else the system tells of a file that is
// no device. False when it can't be told.
bool OS_HANDLE_IDENTITY(void *H, OS_IDENTITY *ID, void *INFO = NULL);
#endif

enum OS_OPEN_RESULT { OS_OPENED, OS_MISSING, OS_FAILED };

// Opens an existing file for binary reading. On failure returns NULL and sets
// *HOW to OS_MISSING when no file exists at PATH, to OS_FAILED otherwise. With
// ID, the identity of the open file goes there (OS_FAILED when it can't be told).
FILE *OS_OPEN_READ(const char *PATH, OS_OPEN_RESULT *HOW, OS_IDENTITY *ID = NULL);

// Opens PATH for binary writing without emptying it, creating it when no
// file is there; *MADE tells whether this open created it, *ID is the open
// file's identity. NULL when it can't be opened or told (an empty path
// names no file). Nothing is written: OS_EMPTY cuts it once it is known to be
// the run's to write. LIKELY_THERE, for a file that is most often there
// already (the log, a note written on), tries to open it as it is first;
// only the order of the tries differs.
FILE *OS_CREATE(const char *PATH, OS_IDENTITY *ID, bool *MADE, bool LIKELY_THERE = false);

// Cuts a file opened by OS_CREATE, before anything is written to it, to
// nothing; a device is left alone. False when the cut fails.
bool OS_EMPTY(FILE *F);

// Creates an empty file at PATH, where none is, and closes it again: *ID is
// its identity. False when none was made.
bool OS_MAKE(const char *PATH, OS_IDENTITY *ID);

// Opens an existing plain file for binary reading, never through a link at
// PATH and never waiting on a FIFO planted there: NULL, with *PLAIN false,
// when something else is there (a link, a FIFO, a device, a folder); *HOW
// as for OS_OPEN_READ.
FILE *OS_OPEN_PLAIN(const char *PATH, OS_OPEN_RESULT *HOW, bool *PLAIN);

// Reads the whole small plain file PATH into BUF (*N bytes), opened as by
// OS_OPEN_PLAIN, with no stream of the C library's. False when it can't:
// *HOW is then OS_MISSING when nothing is there; *PLAIN is false when
// something else is there; *N is CAP when the file holds CAP bytes or more.
bool OS_READ_PLAIN(const char *PATH, char *BUF, size_t CAP, size_t *N, OS_OPEN_RESULT *HOW, bool *PLAIN);

// Closes a stream that was only read. False when the close fails.
bool OS_CLOSE_IN(FILE *F);

// Moves a read stream to byte OFFSET. False when the stream can't seek (a pipe).
bool OS_SEEK(FILE *F, int64_t OFFSET);

enum OS_STORE_RESULT { OS_STORED, OS_STORE_OPEN_FAILED, OS_STORE_WRITE_FAILED };

// Writes N bytes at the start of the existing file PATH without emptying it
// first: opens it for writing, writes, flushes to the disk, and shortens it
// to N bytes when it is longer, last (on POSIX after the close too). The
// bytes go in before anything is cut, so a failure never leaves the earlier
// bytes shortened (a put-back writes the first N bytes alone); what a failed
// store did write, OS_PUT_BACK takes back. OS_STORE_OPEN_FAILED when it can't
// be opened: nothing was changed.
OS_STORE_RESULT OS_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N);

// What a file held at its start before a store: whether it was there, and
// its first bytes, N of them (it held no more when N is under the size).
enum { OS_EARLIER_SIZE = 4 };
struct OS_EARLIER {
    bool THERE;
    unsigned char BYTES[OS_EARLIER_SIZE];
    size_t N;
};

// Undoes a store that failed: writes the earlier bytes back at the start of
// PATH, cuts the file to them when it held fewer than OS_EARLIER_SIZE, and
// flushes it to the disk; removes the file when it wasn't there: the file
// PATH leads to, which the run made, and not a link to it (on POSIX).
// A device is left alone. False when the file can't be put back.
bool OS_PUT_BACK(const char *PATH, const OS_EARLIER *WAS);

// Flushes a written stream to the disk (fsync, FlushFileBuffers); a device
// needs none. False when the flush fails.
bool OS_SYNC(FILE *F);

// Asks the system to start writing to the disk what has reached the file
// behind the written stream F so far, and returns without waiting for it, so
// that a later OS_SYNC has less left to wait for (sync_file_range on Linux;
// elsewhere nothing). A stream that is no file, or a file that can't be
// written back this way (a pipe, a device), is left alone. False when the
// request failed: the write-back, and so the flush, would fail too.
bool OS_START_WRITEBACK(FILE *F);

// Opens FOLDER and closes it, so that a network file system's client asks
// the server for the folder again (NFS checks a folder at each open, and
// forgets the names it had looked up there when the folder changed): once
// an event holds its locks, the names it looks up are the server's, not
// ones seen before another machine's event renamed or removed them. False
// with errno when it can't be opened.
bool OS_LOOK_AFRESH(const char *FOLDER);

// Flushes FOLDER's names to the disk, so that a name made, renamed or
// removed there lasts. Windows has no such call (see file_access-win32.cpp).
bool OS_FLUSH_FOLDER(const char *FOLDER);

// Flushes to the disk the folder that holds the name of the file PATH leads
// to, so that a file made there lasts (fsync of the folder on POSIX; on
// Windows NTFS journals the names itself, and there is nothing to do). A
// device is left alone. False when the flush fails.
bool OS_SYNC_FOLDER(const char *PATH);

// Makes a write past the process's file-size limit fail (EFBIG) instead of
// ending the process (SIGXFSZ on POSIX); Windows has no such limit.
void OS_KEEP_RUNNING_PAST_FILE_LIMIT();

// What tells one file from another: the identity of an existing file, or,
// for a file not there yet, the absolute path that creating it would take.
enum { OS_PATH_MAX = 4096 };
struct OS_FILE_ID {
    enum { EXISTS, ABSENT, UNKNOWN } STATE;
    OS_IDENTITY OPEN; // of a file that EXISTS
    bool PLACED;      // WHERE holds the path
    const char *WHERE;
};

// The path of a file not there yet goes into ROOM (OS_PATH_MAX bytes), which
// ID->WHERE then names: the caller's, so that identities held side by side
// take little memory.
void OS_IDENTIFY(const char *PATH, OS_FILE_ID *ID, char *ROOM);

// True when two full paths (OS_FILE_ID's WHERE) name one place: byte for byte
// on POSIX, in any case on Windows.
bool OS_SAME_PATH(const char *A, const char *B);
