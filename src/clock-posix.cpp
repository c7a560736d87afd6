#include "platform.h"

bool P_NOW(int64_t *TI)
{
    time_t T = time(NULL);
    *TI = (int64_t)T;
    return T != (time_t)-1;
}

bool P_LOCAL_DATE(const int64_t *TI, struct tm *TX)
{
    time_t T = (time_t)*TI;
    return (int64_t)T == *TI && localtime_r(&T, TX) != NULL;
}
