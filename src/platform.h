// What differs between POSIX and Windows: opening files in binary mode and
// telling a missing file from one that fails, seeking, storing a few bytes in
// place, file identity, and the clock. Every file is opened in binary mode;
// the DOS text convention is applied by text_stream, never by the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// Paths are read from the job file as bytes. On Windows they are UTF-8 when
// the job file starts with UTF-8's byte-order mark, and are then opened
// through the wide-character calls; otherwise they are in the ANSI code page.
// Every path the run opens after the job file is one of the job file's, so
// the spelling is a property of the run, told once here before any of them
// is used, rather than passed down through every step that names a file.
// On POSIX paths are bytes and this changes nothing.
void P_PATHS_IN_UTF8(bool ON);

#ifdef _WIN32
// A path spelt as the job file spells it, in UTF-16 for the wide-character
// calls, and a UTF-16 path back in that spelling. False when it is not valid
// in its encoding (a character the ANSI code page can't hold, or bytes that
// are not UTF-8), or when it doesn't fit CAP units.
bool P_WIDE_PATH(const char *PATH, wchar_t *TO, int CAP);
bool P_NARROW_PATH(const wchar_t *PATH, char *TO, int CAP);
#endif

// What tells one open file from another, however its path was spelt: device
// and inode on POSIX, volume serial and file index on Windows.
struct P_OPEN_ID {
    bool DEVICE;  // a device (/dev/null, NUL), which any number of streams may share
    bool WRITTEN; // the run writes the file
    uint64_t VOLUME, INDEX;
};

// The files a run has opened so far. Each file it opens next is checked
// against them by the identity of its open handle: a file the run writes may
// be none of its other files, which catches two spellings of one file that
// no check of the paths could, such as a file not there before the run.
enum { P_SEEN_MAX = 5 };
struct P_SEEN {
    P_OPEN_ID ID[P_SEEN_MAX];
    int N;
};

enum P_OPEN_RESULT { P_OPENED, P_MISSING, P_FAILED, P_SAME };

// Opens an existing file for binary reading. On failure returns NULL and sets
// *HOW to P_MISSING when no file exists at PATH, to P_FAILED otherwise. With
// SEEN, the open file is added to it, or, when it is one that the run writes,
// closed again with *HOW set to P_SAME.
FILE *P_OPEN_READ(const char *PATH, P_OPEN_RESULT *HOW, P_SEEN *SEEN = NULL);

// Creates PATH, or empties it, for binary writing, and adds it to SEEN (when
// not NULL). It is opened without emptying it and checked against SEEN first:
// when it is one of the files there, it is closed as it was and *HOW is
// P_SAME. On failure *HOW is P_FAILED. NULL unless the file was opened.
FILE *P_CREATE(const char *PATH, P_OPEN_RESULT *HOW, P_SEEN *SEEN = NULL);

// Closes a stream that was only read. False when the close fails.
bool P_CLOSE_IN(FILE *F);

// Moves a read stream to byte OFFSET. False when the stream can't seek (a pipe).
bool P_SEEK(FILE *F, int64_t OFFSET);

enum P_STORE_RESULT { P_STORED, P_STORE_OPEN_FAILED, P_STORE_WRITE_FAILED, P_STORE_SAME_FILE };

// Writes N bytes at the start of PATH without emptying it first: opens it for
// writing (creating it when missing), writes, flushes to the disk, shortens it
// to N bytes when it is longer, and closes. The bytes go in before anything is
// cut, so a failure never leaves the earlier bytes shortened; what a failed
// store did write, P_PUT_BACK takes back. With SEEN, the file once open is
// checked against it as by P_CREATE: P_STORE_SAME_FILE when it is one of the
// files there, and nothing is written.
P_STORE_RESULT P_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N, P_SEEN *SEEN = NULL);

// What a file held at its start before a store: whether it was there, and
// its first bytes, N of them (it held no more when N is under the size).
enum { P_EARLIER_SIZE = 4 };
struct P_EARLIER {
    bool THERE;
    unsigned char BYTES[P_EARLIER_SIZE];
    size_t N;
};

// Undoes a store that failed: writes the earlier bytes back at the start of
// PATH, cuts the file to them when it held fewer than P_EARLIER_SIZE, and
// flushes it to the disk; removes the file when it wasn't there. A device is
// left alone. False when the file can't be put back.
bool P_PUT_BACK(const char *PATH, const P_EARLIER *WAS);

// Flushes a written stream to the disk (fsync, FlushFileBuffers); a device
// needs none. False when the flush fails.
bool P_SYNC(FILE *F);

// Makes a write past the process's file-size limit fail (EFBIG) instead of
// ending the process (SIGXFSZ on POSIX); Windows has no such limit.
void P_KEEP_RUNNING_PAST_FILE_LIMIT();

// What tells one file from another: the identity of an existing file, or,
// for a file not there yet, the absolute path that creating it would take.
enum { P_PATH_MAX = 4096 };
struct P_FILE_ID {
    enum { EXISTS, ABSENT, UNKNOWN } STATE;
    P_OPEN_ID OPEN; // of a file that EXISTS
    bool PLACED;    // WHERE holds the path
    char WHERE[P_PATH_MAX];
};

void P_IDENTIFY(const char *PATH, P_FILE_ID *ID);

// True when the two paths identified name the same file, however they are
// spelt.
bool P_SAME_FILE(const P_FILE_ID *A, const P_FILE_ID *B);

// The clock: the current calendar time in seconds since 1970, in 64 bits on
// every platform so that it goes on past 2038, and its conversion to the
// local date. False when the clock or the conversion fails.
bool P_NOW(int64_t *TI);
bool P_LOCAL_DATE(const int64_t *TI, struct tm *TX);
