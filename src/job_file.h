// The job file: six text lines, read into the entry name, the entry text and
// the four paths the run uses.
#pragma once

#include "same_file.h"
#include "text_stream.h"

// Storage of every job item, its terminator included.
enum { ITEM_SIZE = 256 };

// The four paths; empty until the job file is read.
extern char FN_DATA[ITEM_SIZE];
extern char FN_TMP[ITEM_SIZE];
extern char FN_ROL[ITEM_SIZE];
extern char FN_LOG[ITEM_SIZE];

// Reads one line of FIN into BUF without its line end. False when the line
// holds more than ITEM_SIZE - 1 characters, which don't fit: BUF then holds
// its first ITEM_SIZE - 1 and the stream stands inside the line. False too
// when the line holds a NUL, which no text of a one-byte code page or UTF-8
// does: BUF then holds what came before it. At the end of the stream BUF is
// left as it was.
bool P_GETS(char *BUF, TEXT_IN *FIN);

// Opens the job file at PATH, skips a UTF-8 byte-order mark at its start,
// reads NAME, DATA, FN_DATA, FN_TMP, FN_ROL and FN_LOG from its lines in
// this order, and closes it. An item whose line is missing stays as it was.
// *UTF8 tells whether the file started with the UTF-8 mark. The job file is
// added to SEEN, when not NULL, as the first file of the run. False when the
// file can't be opened, read or closed, when it starts with a UTF-16 mark, or
// when one of the six lines doesn't fit its item or holds a NUL.
bool READ_JOB(const char *PATH, char *NAME, char *DATA, bool *UTF8, SEEN *SEEN);
