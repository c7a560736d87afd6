// The command line as Windows keeps it, in UTF-16 (wmain, linked with
// -municode): the ANSI one would lose every letter of the job file's path
// that the ANSI code page lacks. The path goes to the run in UTF-8, and is
// opened as UTF-8; the job file then says how its own paths are spelt.
#include "file_access.h"
#include "run.h"

#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    // No UTF-16 unit takes more than three bytes of UTF-8; a path longer
    // than the file access takes names no file.
    static char PATH[3 * OS_PATH_MAX + 1];
    char *ARGV[] = {PATH, PATH, NULL}; // the run reads no more than the job file's path
    if (argc == 2 && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[1], -1, PATH, sizeof PATH, NULL, NULL) <= 0)
        return 1;
    OS_KEEP_RUNNING_PAST_FILE_LIMIT();
    OS_PATHS_IN_UTF8(true);
    return RUN(argc, ARGV);
}
