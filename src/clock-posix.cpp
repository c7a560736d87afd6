/*
 * Takes the current second from time() and widens it to 64 bits; time()'s -1 is returned as
 * failure.
 */
#include "clock.h"

bool OS_NOW(int64_t *TI)
{
    time_t T = time(NULL);
    *TI = (int64_t)T;
    return T != (time_t)-1;
}
