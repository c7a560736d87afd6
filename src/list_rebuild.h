// The list rebuild: the new list is the data file's lines in which the entry
// name does not occur, then the entry text.
#pragma once

#include "text_stream.h"

#include <cstddef>

enum COPY_RESULT { COPY_OK, COPY_READ_FAILED, COPY_WRITE_FAILED };

// Smallest work buffer LIST_COPY accepts: room for a name's worth of carried
// bytes and more.
enum { WRK_MIN = 512 };

// The work buffer of a run.
enum { WRK_SIZE = 128 * 1024 };

// Copies to FOUT, as DOS text, every line of FIN (read as DOS text) in which
// NAME does not occur; a last line without a line end gets one. Works in the
// CAP bytes at WRK whatever the lengths of the file and its lines: a kept line
// longer than WRK is found by reading ahead, then read again from its start,
// so FIN must be able to seek back for it (COPY_READ_FAILED when it can't).
COPY_RESULT LIST_COPY(FILE *FIN, TEXT_OUT *FOUT, const char *NAME, unsigned char *WRK, size_t CAP);

// Writes the new list to FN_TMP: the lines of FN_DATA kept by LIST_COPY when
// CARRY_OVER holds, then DATA. A missing data file is logged to FERR with
// "Can't open: " and starts the list afresh. False when the run must end
// with status 1; the failure has been logged to FERR.
bool LIST_REBUILD(const char *NAME, const char *DATA, bool CARRY_OVER, TEXT_OUT *FERR);
