// Finding an entry name in raw bytes, the scan of the list's blocks for the
// places where a copy must do more than copy, and the two byte loops of that
// copy: finding a line's start, and putting a CR before a bare LF. Each is
// the SSE2 one where the target has SSE2 (the scan and the CR conversion
// doing most of their work with AVX2 where the processor has it), unless
// ROLLOVER_PORTABLE asks for the portable one alone; all give the same
// answers.
#pragma once

#include <cstddef>

// The first place where the LEN bytes at NAME occur in the N bytes at P, or
// NULL. Every byte counts, NUL included; an empty name occurs at P. Its time
// grows with N + LEN, whatever the bytes.
const unsigned char *FIND_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN);

enum EVENT { NOTHING, NAME_AT, STRAY_CR };

// The first place in P to E where the text needs more than copying: where the
// name occurs, or the byte after a CR that no LF follows (which is in the
// CR's line), or that CR when it ends the data. P starts a line, so P[-1] is
// an LF; NAME holds no LF, so it occurs within a line. Sets *BARE when an LF
// without a CR before it may have been passed. Its time grows with E - P +
// LEN, whatever the bytes: a line costs one long compare at most.
const unsigned char *NEXT_EVENT(const unsigned char *P, const unsigned char *E, const unsigned char *NAME, size_t LEN, EVENT *KIND,
                                bool *BARE);

// The start of the line that holds AT: just after the last LF in P to AT, or
// P when there is none.
const unsigned char *LINE_START(const unsigned char *P, const unsigned char *AT);

// Copies the bytes P to E to TO with a CR put before each LF that follows no
// CR (P[-1] is read for the first), and returns the end of what it wrote. TO
// has room for twice the bytes of P to E.
unsigned char *COPY_ADDING_CR(unsigned char *TO, const unsigned char *P, const unsigned char *E);
