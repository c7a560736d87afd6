// The clock of the test build: the time is ROLLOVER_TEST_CLOCK, in seconds
// since 1970, and the local zone is UTC, so that a test fixes the date
// whatever the machine's clock and zone.
#include "platform.h"

#include <cstdlib>

bool P_NOW(time_t *TI)
{
    const char *SET = getenv("ROLLOVER_TEST_CLOCK");
    if (!SET || !*SET)
        return false;
    char *END;
    long long V = strtoll(SET, &END, 10);
    if (*END)
        return false;
    *TI = (time_t)V;
    return true;
}

bool P_LOCAL_DATE(const time_t *TI, struct tm *TX)
{
    return gmtime_r(TI, TX) != NULL;
}
