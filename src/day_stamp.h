// The day stamp, years since 1900 × 1000 + day of the year, and the rollover
// file that keeps it: four bytes, least significant first.
#pragma once

#include "file_access.h"

#include <cstdint>

// Today's stamp from the clock and the local date. False when the clock
// can't be read.
bool TODAY_STAMP(int32_t *CURR);

void STAMP_TO_BYTES(int32_t STAMP, unsigned char BYTES[4]);
int32_t STAMP_FROM_BYTES(const unsigned char BYTES[4]);

enum STAMP_READ { STAMP_NONE, STAMP_FOUND, STAMP_READ_FAILED };

// Reads the stamp kept at PATH into *PREV. STAMP_NONE when no file exists
// there or it holds fewer than four bytes; STAMP_READ_FAILED when the file
// exists but can't be opened, read or closed. *WAS, when given, receives what
// the file held, for STORE_STAMP to put back.
STAMP_READ READ_STAMP(const char *PATH, int32_t *PREV, OS_EARLIER *WAS = NULL);

enum STAMP_STORE { STAMP_STORED, STAMP_OPEN_FAILED, STAMP_WRITE_FAILED, STAMP_NOT_PUT_BACK };

// Stores STAMP in the existing file PATH in place (see OS_STORE_IN_PLACE).
// *WAS is what the file held before (see READ_STAMP); WAS->THERE false says
// that the run made the file, whose folder is then flushed too, so that its
// name lasts. STAMP_OPEN_FAILED when the file can't be opened: nothing was
// changed. When the store fails after that, *WAS is put back:
// STAMP_WRITE_FAILED, or STAMP_NOT_PUT_BACK when even that fails.
STAMP_STORE STORE_STAMP(const char *PATH, int32_t STAMP, const OS_EARLIER *WAS);
