// The names of the kept lists: the finished day's list of D is kept as
// D.YYYY-MM-DD, the day of the stamp that the new day replaced, and when that
// name is taken as D.YYYY-MM-DD.2, .3 and on.
#pragma once

#include <cstddef>
#include <cstdint>

// The day of STAMP (years since 1900 × 1000 + day of the year) as
// YYYY-MM-DD in OUT. False when the stamp names no day (a day of the year
// past the year's end, a negative stamp): such a list is kept as
// "stamp-" and the number instead.
bool KEPT_DAY(int32_t STAMP, char OUT[32]);

// Where a kept list stands among the others of its list: by day, then by
// its number (1 when it has none).
struct KEPT_ORDER {
    long long YEAR;
    int MONTH, DAY;
    long long NUMBER;
};

// True when NAME is BASE followed by ".YYYY-MM-DD" and perhaps ".N" (N from
// 2 up), as only the recorder names its kept lists; *ORDER then tells where
// it stands.
bool KEPT_NAME_OF(const char *BASE, const char *NAME, KEPT_ORDER *ORDER);

// The name of the kept list of BASE that stands at ORDER, into OUT (CAP
// bytes): the one name KEPT_NAME_OF reads back as ORDER. False when it
// doesn't fit.
bool KEPT_NAME(const char *BASE, const KEPT_ORDER *ORDER, char *OUT, size_t CAP);

// True when A is older than B.
bool KEPT_BEFORE(const KEPT_ORDER *A, const KEPT_ORDER *B);
