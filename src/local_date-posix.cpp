// The local date of a calendar time, apart from the clock, so that a build
// with another clock converts its time as the tool does.
#include "clock.h"

bool OS_LOCAL_DATE(const int64_t *TI, struct tm *TX)
{
    time_t T = (time_t)*TI;
    return (int64_t)T == *TI && localtime_r(&T, TX) != NULL;
}
