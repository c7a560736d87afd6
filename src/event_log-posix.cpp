#include "event_log.h"

void OS_LOG_FAILURE(const char *LINE)
{
    (void)LINE;
}
