#include "platform.h"

bool P_NOW(time_t *TI)
{
    return time(TI) != (time_t)-1;
}

bool P_LOCAL_DATE(const time_t *TI, struct tm *TX)
{
    return localtime_s(TX, TI) == 0;
}
