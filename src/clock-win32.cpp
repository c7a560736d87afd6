#include "clock.h"

// The 64-bit call: a 32-bit build's time_t may be 32 bits, which end in 2038.
bool OS_NOW(int64_t *TI)
{
    __time64_t T = _time64(NULL);
    *TI = (int64_t)T;
    return T != -1;
}
