// The clock, where POSIX and Windows differ: the system's (clock-*.cpp), or
// in the tests one they set, and its conversion to the local date
// (local_date-*.cpp), which every build shares.
#pragma once

#include <cstdint>
#include <ctime>

// The clock: the current calendar time in seconds since 1970, in 64 bits on
// every platform so that it goes on past 2038, and its conversion to the
// local date. False when the clock or the conversion fails.
bool OS_NOW(int64_t *TI);
bool OS_LOCAL_DATE(const int64_t *TI, struct tm *TX);
