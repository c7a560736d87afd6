// DOS text over binary streams. Reading drops every CR (13) and ends at the
// first SUB (26); what is written is DOS text already, every line ended by
// CR LF (13 10). Because the files are always opened in binary mode, the
// bytes are the same on every platform.
#pragma once

#include "file_access.h"

#include <cstddef>
#include <cstdio>

enum { TEXT_LF = 10, TEXT_CR = 13, TEXT_SUB = 26 };

// A text stream read a character at a time, through the C library's own
// buffer. AHEAD holds bytes read to look for a byte-order mark that turned
// out to be text; they come before the rest of F.
struct TEXT_IN {
    FILE *F;
    // The stream's buffer, given before its first read: the C library would
    // ask the file's size of block first (an fstat) for one of its own.
    char BUF[4096];
    unsigned char AHEAD[3];
    int AHEAD_AT, AHEAD_END;
    bool DONE; // a SUB ended the text
};

// Opens the existing file PATH for reading, as by OS_OPEN_READ: OS_OPENED,
// OS_MISSING when no file is there, OS_FAILED when it can't be opened (or,
// with ID, its identity can't be told).
OS_OPEN_RESULT TEXT_IN_OPEN(TEXT_IN *IN, const char *PATH, OS_IDENTITY *ID = NULL);

// Starts reading F, a stream open already, as text.
void TEXT_IN_START(TEXT_IN *IN, FILE *F);

enum TEXT_MARK { TEXT_NO_MARK, TEXT_UTF8_MARK, TEXT_UTF16_MARK };

// Reads a byte-order mark at the start of the stream and tells which it was:
// UTF-8's (EF BB BF), as Windows editors write one, or UTF-16's (FF FE or
// FE FF). Any other bytes are left to be read as text.
TEXT_MARK TEXT_SKIP_MARK(TEXT_IN *IN);

// The next character, CRs dropped; EOF at the end of the file, at a SUB, or
// when a read fails (TEXT_IN_FAILED tells which).
int TEXT_GETC(TEXT_IN *IN);

// True when a read failed, rather than the text having ended.
bool TEXT_IN_FAILED(const TEXT_IN *IN);

// Closes a stream opened by TEXT_IN_OPEN. False when a read or the close
// failed.
bool TEXT_IN_CLOSE(TEXT_IN *IN);

// A text stream being written is a FILE * open in binary mode. A failed
// write is kept in the stream's own error flag, so that a writer may go on
// and check once at the end, with TEXT_CLOSE; nothing more is written after
// it.

// Writes N bytes that are DOS text already, unchanged.
void TEXT_PUT(FILE *OUT, const void *P, size_t N);

// Writes A, then B, then a line end. Neither holds a line end.
void TEXT_PUT_LINE(FILE *OUT, const char *A, const char *B = "");

// Flushes the stream to the disk (see OS_SYNC). False when a write or the
// flush failed.
bool TEXT_SYNC(FILE *OUT);

// Flushes and closes the stream, checking both: every written stream ends
// here. False when any write, the flush or the close failed.
bool TEXT_CLOSE(FILE *OUT);
