// The clock of the test build: the time is ROLLOVER_TEST_CLOCK, in seconds
// since 1970, and the local zone is UTC, so that a test fixes the date
// whatever the machine's clock and zone.
#include "platform.h"

#include <cstdlib>

bool P_NOW(int64_t *TI)
{
    const char *SET = getenv("ROLLOVER_TEST_CLOCK");
    if (!SET || !*SET)
        return false;
    char *END;
    long long V = strtoll(SET, &END, 10);
    if (*END)
        return false;
    *TI = (int64_t)V;
    return true;
}

bool P_LOCAL_DATE(const int64_t *TI, struct tm *TX)
{
#if defined(_WIN32)
    __time64_t T = (__time64_t)*TI;
    return _gmtime64_s(TX, &T) == 0;
#else
    time_t T = (time_t)*TI;
    return (int64_t)T == *TI && gmtime_r(&T, TX) != NULL;
#endif
}
