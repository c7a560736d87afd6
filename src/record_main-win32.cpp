// The recorder's entry point on Windows. The arguments come from the wide
// command line (wmain, linked with -municode), so that whatever a scheduler
// or a script hands over arrives whole: %, !, ^, quotes and any Unicode
// text, which the ANSI command line would have turned into '?'. They reach
// RECORD in UTF-8; the job file's path is opened as UTF-8, and NAME and TEXT
// are spelt as the job file spells its lines once it has been read.
#include "event_log.h"
#include "file_access.h"
#include "record.h"

#include <cstdio>
#include <windows.h>

// A command line holds at most 32767 UTF-16 units, and each becomes at most
// three bytes of UTF-8; every argument takes at least one unit with its
// separator, and a NUL of its own here.
enum { LINE_MAX = 32768, ARGS_MAX = LINE_MAX / 2 + 1, BYTES_MAX = 3 * LINE_MAX + ARGS_MAX };

extern "C" int wmain(int argc, wchar_t **argv)
{
    static char BYTES[BYTES_MAX];
    static char *ARGV[ARGS_MAX + 1];
    if (argc > ARGS_MAX) { // no command line holds that many
        static const char LINE[] = "rollover-record: too many arguments; nothing was changed";
        (void)fprintf(stderr, "%s\n", LINE);
        OS_LOG_FAILURE(LINE);
        return 1;
    }
    int USED = 0;
    for (int I = 0; I < argc; I++) {
        // An unpaired surrogate has no UTF-8, and no name or text holds one.
        int N = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[I], -1, BYTES + USED, BYTES_MAX - USED, NULL, NULL);
        if (N <= 0) {
            char LINE[128];
            snprintf(LINE, sizeof LINE, "rollover-record: argument %d is not valid Unicode (a lone surrogate); nothing was changed", I);
            (void)fprintf(stderr, "%s\n", LINE);
            OS_LOG_FAILURE(LINE);
            return 1;
        }
        ARGV[I] = BYTES + USED;
        USED += N;
    }
    ARGV[argc] = NULL;
    // The job file's path is UTF-8 now; RECORD sets the spelling of the
    // paths inside it once it has read its mark.
    OS_PATHS_IN_UTF8(true);
    OS_KEEP_RUNNING_PAST_FILE_LIMIT();
    return RECORD(argc, ARGV);
}
