// The local date of a calendar time, apart from the clock, so that a build
// with another clock converts its time as the tool does.
#include "clock.h"

// The 64-bit call, as for the clock. The C library converts times up to the
// end of the year 3000 only.
bool OS_LOCAL_DATE(const int64_t *TI, struct tm *TX)
{
    __time64_t T = (__time64_t)*TI;
    return _localtime64_s(TX, &T) == 0;
}
