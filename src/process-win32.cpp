#include "process.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <io.h>
#include <windows.h>

bool OS_STDERR_IS_TERMINAL()
{
    return _isatty(_fileno(stderr)) != 0;
}

// The folder in UTF-8, whatever the job file's spelling: OS_RUN_COMMAND
// reads it back so.
bool OS_WORKING_FOLDER(char TO[OS_PATH_MAX])
{
    wchar_t W[OS_PATH_MAX];
    DWORD N = GetCurrentDirectoryW(OS_PATH_MAX, W);
    return N > 0 && N < OS_PATH_MAX && WideCharToMultiByte(CP_UTF8, 0, W, -1, TO, OS_PATH_MAX, NULL, NULL) > 0;
}

static const char *WHY_OF(DWORD E)
{
    static char WHY[64];
    snprintf(WHY, sizeof WHY, "Windows error %lu", (unsigned long)E);
    return WHY;
}

// Appends the UTF-8 argument A to the command line LINE (CAP units), quoted
// so that the program's parser (CommandLineToArgvW's rules) gives it back
// whole: backslashes are doubled only before a quote.
static bool QUOTED(const char *A, wchar_t *LINE, size_t *AT, size_t CAP)
{
    static wchar_t W[32768];
    int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, A, -1, W, 32768);
    if (N <= 0)
        return false;
    N--; // without its NUL
    bool PLAIN = N > 0 && !wcspbrk(W, L" \t\"");
    size_t I = *AT;
    if (I > 0 && I < CAP)
        LINE[I++] = L' ';
    if (PLAIN) {
        for (int J = 0; J < N && I < CAP; J++)
            LINE[I++] = W[J];
    } else {
        if (I < CAP)
            LINE[I++] = L'"';
        for (int J = 0; J <= N; J++) {
            int SLASHES = 0;
            while (J < N && W[J] == L'\\') {
                SLASHES++;
                J++;
            }
            // Before a quote or the closing quote, each backslash is doubled.
            int TIMES = J == N ? 2 * SLASHES : W[J] == L'"' ? 2 * SLASHES + 1 : SLASHES;
            for (int K = 0; K < TIMES && I < CAP; K++)
                LINE[I++] = L'\\';
            if (J < N && I < CAP)
                LINE[I++] = W[J];
        }
        if (I < CAP)
            LINE[I++] = L'"';
    }
    if (I >= CAP)
        return false;
    LINE[I] = L'\0';
    *AT = I;
    return true;
}

bool OS_RUN_COMMAND(char *const *ARGV, const char *FOLDER, int *STATUS, const char **WHY)
{
    static wchar_t LINE[32768], HERE[OS_PATH_MAX];
    size_t AT = 0;
    LINE[0] = L'\0';
    for (int I = 0; ARGV[I]; I++)
        if (!QUOTED(ARGV[I], LINE, &AT, 32768)) {
            *WHY = "the command is too long, or not valid Unicode";
            return false;
        }
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, FOLDER, -1, HERE, OS_PATH_MAX) <= 0) {
        *WHY = "the folder's name is too long";
        return false;
    }
    STARTUPINFOW START = {};
    START.cb = sizeof START;
    PROCESS_INFORMATION P = {};
    if (!CreateProcessW(NULL, LINE, NULL, NULL, FALSE, 0, NULL, HERE, &START, &P)) {
        *WHY = WHY_OF(GetLastError());
        return false;
    }
    DWORD CODE = 1;
    bool OK = WaitForSingleObject(P.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(P.hProcess, &CODE);
    if (!OK)
        *WHY = WHY_OF(GetLastError());
    CloseHandle(P.hThread);
    CloseHandle(P.hProcess);
    *STATUS = (int)CODE;
    return OK;
}
