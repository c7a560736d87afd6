// The list rebuild: the new list is the data file's lines in which the entry
// name does not occur, then the entry text.
#pragma once

#include "text_stream.h"

#include <cstddef>

enum COPY_RESULT { COPY_OK, COPY_READ_FAILED, COPY_WRITE_FAILED };

// Smallest work buffer LIST_COPY accepts: room for a name's worth of carried
// bytes and more.
enum { WRK_MIN = 512 };

// The buffers of a run: what is read, and what is written, at a time.
enum { WRK_SIZE = 128 * 1024, OUT_SIZE = 128 * 1024 };

// The new list gathers in BUF and goes out a whole buffer at a time, so that
// every write but the last ends on a multiple of CAP in the file. A failed
// write is left in OUT->ERR.
struct SINK {
    TEXT_OUT *OUT;
    unsigned char *BUF;
    size_t CAP, N;
};

// Puts N bytes of DOS text; writes BUF out each time it is full.
void SINK_PUT(SINK *K, const void *P, size_t N);

// Writes out what BUF holds.
void SINK_FLUSH(SINK *K);

// Puts to K, as DOS text, every line of FIN (read as DOS text) in which NAME
// does not occur; a last line without a line end gets one. NAME holds no CR,
// LF or SUB, as no item of a job file can. Reads through the CAP bytes after
// WRK[0] (WRK holds 1 + CAP; the first is a guard), whatever the lengths of
// the file and its lines: a kept line longer than that is found by reading
// ahead, then read again from its start, so FIN must be able to seek back for
// it (COPY_READ_FAILED when it can't).
COPY_RESULT LIST_COPY(FILE *FIN, SINK *K, const char *NAME, unsigned char *WRK, size_t CAP);

// Writes the new list to FN_TMP: the lines of FN_DATA kept by LIST_COPY when
// CARRY_OVER holds, then DATA. A missing data file is logged to FERR with
// "Can't open: " and starts the list afresh. The new list and the data file
// are checked against the run's files in SEEN and added to it. False when
// the run must end with status 1; the failure has been logged to FERR.
bool LIST_REBUILD(const char *NAME, const char *DATA, bool CARRY_OVER, TEXT_OUT *FERR, P_SEEN *SEEN);
