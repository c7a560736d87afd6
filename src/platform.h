// What differs between POSIX and Windows: opening files in binary mode and
// telling a missing file from one that fails, seeking, storing a few bytes in
// place, file identity, and the clock. Every file is opened in binary mode;
// the DOS text convention is applied by text_stream, never by the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

enum P_OPEN_RESULT { P_OPENED, P_MISSING, P_FAILED };

// Opens an existing file for binary reading. On failure returns NULL and sets
// *HOW to P_MISSING when no file exists at PATH, to P_FAILED otherwise.
FILE *P_OPEN_READ(const char *PATH, P_OPEN_RESULT *HOW);

// Creates PATH, or empties it, for binary writing. NULL on failure.
FILE *P_CREATE(const char *PATH);

// Closes a stream that was only read. False when the close fails.
bool P_CLOSE_IN(FILE *F);

// Moves a read stream to byte OFFSET. False when the stream can't seek (a pipe).
bool P_SEEK(FILE *F, int64_t OFFSET);

enum P_STORE_RESULT { P_STORED, P_STORE_OPEN_FAILED, P_STORE_WRITE_FAILED };

// Writes N bytes at the start of PATH without emptying it first: opens it for
// writing (creating it when missing), writes, flushes to the disk, shortens it
// to N bytes when it is longer, and closes. The bytes go in before anything is
// cut, so a failure never leaves the earlier bytes shortened; what a failed
// store did write, P_PUT_BACK takes back.
P_STORE_RESULT P_STORE_IN_PLACE(const char *PATH, const unsigned char *BYTES, size_t N);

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
    bool DEVICE;     // a device (/dev/null, NUL), which any number of streams may share
    uint64_t VOLUME, INDEX;
    bool PLACED;     // WHERE holds the path
    char WHERE[P_PATH_MAX];
};

void P_IDENTIFY(const char *PATH, P_FILE_ID *ID);

// True when the two paths identified name the same file, however they are
// spelt.
bool P_SAME_FILE(const P_FILE_ID *A, const P_FILE_ID *B);

// The two answers that differ between the platforms behind the functions
// above, which platform.cpp holds once for both: whether the errno of a
// failed open means that nothing is at the path, and whether two full paths
// name one place (Windows compares them without regard to case).
bool P_NOTHING_THERE(int ERR);
bool P_SAME_PATH(const char *A, const char *B);

// The clock: the current calendar time in seconds since 1970, in 64 bits on
// every platform so that it goes on past 2038, and its conversion to the
// local date. False when the clock or the conversion fails.
bool P_NOW(int64_t *TI);
bool P_LOCAL_DATE(const int64_t *TI, struct tm *TX);
