// A failed event in the Application event log. The source is not
// registered (that takes an administrator): Event Viewer then shows the
// line after a note that the event's description can't be found, and the
// line is all there is to read.
#include "event_log.h"

#include <windows.h>

// The event's number, which names the kind of entry without a message file.
enum { FAILED_EVENT = 1 };

void OS_LOG_FAILURE(const char *LINE)
{
    static wchar_t W[16384];
    const int CAP = sizeof W / sizeof W[0];
    // The paths in it are spelt as the job file spells them: the ANSI code
    // page, for one without the UTF-8 mark.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, LINE, -1, W, CAP) <= 0 && MultiByteToWideChar(CP_ACP, 0, LINE, -1, W, CAP) <= 0)
        return;
    HANDLE LOG = RegisterEventSourceW(NULL, L"rollover-record");
    if (!LOG)
        return;
    const wchar_t *STRINGS[] = {W};
    (void)ReportEventW(LOG, EVENTLOG_ERROR_TYPE, 0, FAILED_EVENT, NULL, 1, 0, STRINGS, NULL);
    (void)DeregisterEventSource(LOG);
}
