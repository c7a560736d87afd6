// Between the platform sources only: what platform.cpp builds the shared
// functions of platform.h from, and the one source of each platform gives.
#pragma once

#include "platform.h"

// The two answers that differ between the platforms behind the functions
// that platform.cpp holds once for both: whether the errno of a
// failed open means that nothing is at the path, and whether two full paths
// name one place (Windows compares them without regard to case).
bool P_NOTHING_THERE(int ERR);
bool P_SAME_PATH(const char *A, const char *B);

// Behind P_OPEN_READ: the platform's own open for binary reading (NULL with
// errno set on failure), and the identity of a stream open for reading
// (false when it can't be told).
FILE *P_FOPEN_READ(const char *PATH);
bool P_STREAM_ID(FILE *F, P_OPEN_ID *ID);

// True when two open files are one, and not a device.
bool P_SAME_OPEN(const P_OPEN_ID *A, const P_OPEN_ID *B);

// Adds ID to SEEN; false, adding nothing, when it is a file of SEEN and
// either of the two is written. A NULL SEEN takes every file.
bool P_SEEN_ADD(P_SEEN *SEEN, const P_OPEN_ID *ID);
