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

bool OS_ENTRY_TO_JOB_ENCODING(char *BUF, size_t CAP, bool UTF8, char *WHY, size_t WHY_CAP)
{
    // UTF-8 already, which a job file with the mark uses, and so does an
    // ANSI code page that is UTF-8 (the system's "Beta: Use Unicode UTF-8").
    if (UTF8 || GetACP() == CP_UTF8)
        return true;
    static wchar_t W[LINE_MAX];
    int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, BUF, -1, W, LINE_MAX);
    if (N <= 0) {
        snprintf(WHY, WHY_CAP, "is not valid UTF-8");
        return false;
    }
    // The first character the code page lacks is named: without
    // WC_NO_BEST_FIT_CHARS it would be written as a look-alike ('a' for
    // 'ā') or as '?', and the list would hold another text than was given.
    for (int I = 0; I < N - 1; I++) {
        int UNITS = IS_HIGH_SURROGATE(W[I]) && IS_LOW_SURROGATE(W[I + 1]) ? 2 : 1;
        char ONE[8];
        BOOL LOST = FALSE;
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W + I, UNITS, ONE, sizeof ONE, NULL, &LOST) <= 0 || LOST) {
            unsigned long C = UNITS == 2 ? 0x10000UL + (((unsigned long)W[I] - 0xD800) << 10) + ((unsigned long)W[I + 1] - 0xDC00) : W[I];
            snprintf(WHY, WHY_CAP,
                     "holds the character U+%04lX, which the job file's code page (%u) can't hold: save the job file as UTF-8 with its "
                     "byte-order mark to record any text",
                     C, GetACP());
            return false;
        }
        I += UNITS - 1;
    }
    // No longer than the UTF-8: every character takes as many bytes or fewer.
    BOOL LOST = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W, -1, BUF, (int)CAP, NULL, &LOST) <= 0 || LOST) {
        snprintf(WHY, WHY_CAP, "can't be written in the job file's code page (%u)", GetACP());
        return false;
    }
    return true;
}

bool OS_JOB_ENCODING_CLEAR(const char *const *LINES, int COUNT, bool UTF8, char *WHY, size_t WHY_CAP)
{
    // After the mark, or in a UTF-8 ANSI code page, the lines are UTF-8.
    if (UTF8 || GetACP() == CP_UTF8)
        return true;
    for (int I = 0; I < COUNT; I++) {
        bool ASCII = true;
        for (const char *P = LINES[I]; *P && ASCII; P++)
            ASCII = (unsigned char)*P < 0x80;
        // ANSI text is hardly ever valid UTF-8 beyond ASCII: each of its
        // letters there would have to be a letter such as Ã followed by a
        // sign such as œ. Read in the code page, UTF-8 names another file
        // (LISTÃœ.TXT for LISTÜ.TXT).
        if (!ASCII && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, LINES[I], -1, NULL, 0) > 0) {
            snprintf(WHY, WHY_CAP,
                     "line %d is UTF-8, but the file lacks the UTF-8 byte-order mark and would be read in the ANSI code page (%u) as other "
                     "letters: save it as \"UTF-8 with BOM\", or in ANSI",
                     I + 1, GetACP());
            return false;
        }
    }
    return true;
}
