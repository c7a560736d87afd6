// The clock of the test build: the time is ROLLOVER_TEST_CLOCK, in seconds
// since 1970, so that a test fixes the time whatever the machine's clock. Its
// local date is the tool's own conversion, in the zone of TZ, which the tests
// set.
#include "clock.h"

#include <cstdlib>

bool OS_NOW(int64_t *TI)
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
