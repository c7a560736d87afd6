// The list rebuild: the new list is the data file's lines in which the entry
// name does not occur, then the entry text.
#pragma once

#include "same_file.h"
#include "text_stream.h"

#include <cstddef>

enum COPY_RESULT { COPY_OK, COPY_READ_FAILED, COPY_WRITE_FAILED };

// Smallest work buffer LIST_COPY accepts: room for a name's worth of carried
// bytes and more.
enum { WRK_MIN = 512 };

// The buffers of a run: what is read at a time, and the largest block in
// which the new list goes out.
enum { WRK_SIZE = 128 * 1024, OUT_SIZE = 128 * 1024 };

// Puts to OUT, as DOS text, every line of FIN (read as DOS text) in which NAME
// does not occur; a last line without a line end gets one. NAME holds no CR,
// LF or SUB, as no item of a job file can. Reads through the CAP bytes after
// WRK[0] (WRK holds 1 + CAP; the first is a guard), whatever the lengths of
// the file and its lines: a kept line longer than that is found by reading
// ahead, then read again from its start, so FIN must be able to seek back for
// it (COPY_READ_FAILED when it can't). The lines go to OUT in blocks of CAP
// bytes (OUT_SIZE at most), each written whole at a multiple of its size in
// the file, so that OUT best has no buffer of its own; every 64 blocks the
// system is asked to start writing them to the disk (OS_START_WRITEBACK). A
// failed write stops the copy with COPY_WRITE_FAILED, and is left in OUT's
// error flag; so does a failed request to start the write-back.
COPY_RESULT LIST_COPY(FILE *FIN, FILE *OUT, const char *NAME, unsigned char *WRK, size_t CAP);

// Writes the new list to NEW_LIST, open for writing as FOUT (NULL when it
// could not be opened) and not emptied yet: the lines of DATA_FILE kept by
// LIST_COPY when CARRY_OVER holds, then DATA; flushes it to the disk, closes
// it, whatever happens, and flushes its folder (unless FLUSH_FOLDER is false:
// the caller flushes it later). A missing data file is logged
// to FERR with "Can't open: " and starts the list afresh. The data file is
// checked against the run's files in SEEN and added to it. False when the run
// must end with status 1; the failure has been logged to FERR.
bool LIST_REBUILD(FILE *FOUT, const char *DATA_FILE, const char *NEW_LIST, const char *NAME, const char *DATA, bool CARRY_OVER, FILE *FERR,
                  SEEN *SEEN, bool FLUSH_FOLDER = true);
