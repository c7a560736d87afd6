#include "stamp_owner.h"

#include "file_access.h"

#include <cstdio>
#include <cstring>

static bool SEPARATOR(char C)
{
    return C == '/' || C == '\\';
}

// The owner as written: "list NAME", NAME the list's path from the rollover
// file's FOLDER (both resolved, so one list has one spelling), so that a
// tree copied or moved keeps its owner; the full path where none leads
// there (another drive).
static bool OWNER_LINE(const EVENT_FILES *E, const char *FOLDER, char *OUT, size_t CAP)
{
    const size_t N = strlen(FOLDER);
    // Past the last separator the two paths share: the list's own part.
    size_t SAME = 0;
    if (strncmp(FOLDER, E->DATA, N) == 0 && (SEPARATOR(E->DATA[N]) || (N > 0 && SEPARATOR(FOLDER[N - 1]))))
        SAME = SEPARATOR(E->DATA[N]) ? N + 1 : N;
    else
        for (size_t I = 0; FOLDER[I] && FOLDER[I] == E->DATA[I]; I++)
            if (SEPARATOR(FOLDER[I]))
                SAME = I + 1;
    if (SAME == 0)
        return snprintf(OUT, CAP, "list %s\r\n", E->DATA) < (int)CAP;
    // One ".." for each name of the folder past the shared part.
    int AT = snprintf(OUT, CAP, "list ");
    for (size_t I = SAME; I < N; I++)
        if (!SEPARATOR(FOLDER[I]) && (I + 1 == N || SEPARATOR(FOLDER[I + 1])) && AT < (int)CAP)
            AT += snprintf(OUT + AT, CAP - (size_t)AT, "../");
    return AT < (int)CAP && snprintf(OUT + AT, CAP - (size_t)AT, "%s\r\n", E->DATA + SAME) < (int)CAP - AT;
}

// The list named by the owner's TEXT (LEN bytes), whole; false when TEXT is
// not one line "list NAME".
static bool OWNER_OF(const char *TEXT, size_t LEN, const char *FOLDER, char OWNER[OS_PATH_MAX])
{
    if (LEN < 8 || memcmp(TEXT, "list ", 5) != 0 || memcmp(TEXT + LEN - 2, "\r\n", 2) != 0)
        return false;
    const size_t N = LEN - 7;
    if (memchr(TEXT + 5, '\r', N) || memchr(TEXT + 5, '\n', N) || memchr(TEXT + 5, '\0', N) || N >= OS_PATH_MAX)
        return false;
    char NAME[OS_PATH_MAX];
    memcpy(NAME, TEXT + 5, N);
    NAME[N] = '\0';
    return snprintf(OWNER, OS_PATH_MAX, OS_IS_ABSOLUTE(NAME) ? "%.0s%s" : "%s/%s", FOLDER, NAME) < OS_PATH_MAX;
}

// Names this list the owner, in place of what is there. A name that can't
// be written (a full disk) holds up no event: a later one names it.
static void NAME_OWNER(const char *PATH, const char *LINE)
{
    FILE *F = OS_REMOVE(PATH) ? OS_CREATE_NEW(PATH) : NULL;
    if (!F)
        return;
    // Not flushed: an owner lost to a crash is named again by the next event.
    // One write, straight: a buffer of the stream's own would cost an fstat.
    (void)setvbuf(F, NULL, _IONBF, 0);
    const size_t N = strlen(LINE);
    bool OK = fwrite(LINE, 1, N, F) == N;
    if (fclose(F) != 0)
        OK = false;
    if (!OK)
        (void)OS_REMOVE(PATH); // half a name is none
}

bool CLAIM_STAMP(const EVENT_FILES *E, bool DRY)
{
    static char TEXT[OS_PATH_MAX + 16], LINE[OS_PATH_MAX + 16];
    char PATH[OS_PATH_MAX], FOLDER[OS_PATH_MAX], OWNER[OS_PATH_MAX];
    const char *BASE;
    OS_NODE NODE;
    if (E->KIND[2] == OS_OTHER) // a device keeps no day, as the refusals found it
        return true;
    OS_SPLIT(E->ROL, FOLDER, &BASE);
    if (!HIDDEN_BESIDE(PATH, E->ROL, ".owner") || !OWNER_LINE(E, FOLDER, LINE, sizeof LINE)) {
        SAY("the owner of the rollover file %s: a path too long; %s", E->ROL_AS_GIVEN, UNTOUCHED);
        return false;
    }
    size_t LEN = 0;
    OS_OPEN_RESULT HOW;
    bool PLAIN = true;
    // The last listing told it missing: made only by an event that holds
    // the rollover file's lock, as this one does (or, for --dry-run, looked
    // at a moment ago).
    HOW = OS_MISSING;
    const bool FOUND = E->LISTED[OWNER_NAME] != OS_LISTED_NOTHING && OS_READ_PLAIN(PATH, TEXT, sizeof TEXT, &LEN, &HOW, &PLAIN);
    if (!FOUND && HOW != OS_MISSING) {
        SAY("can't read %s, which names the list whose day the rollover file %s keeps: %s; %s", PATH, E->ROL_AS_GIVEN,
            !PLAIN               ? "it is not a plain file"
            : LEN == sizeof TEXT ? "it is too long"
                                 : OS_WHY(),
            UNTOUCHED);
        return false;
    }
    // Not one whole line is no owner: cut short by a crash while it was
    // written. An owner named that is gone (renamed, or the job changed)
    // gives way too.
    if (FOUND && OWNER_OF(TEXT, LEN, FOLDER, OWNER)) {
        if (LEN == strlen(LINE) && memcmp(TEXT, LINE, LEN) == 0)
            return true;
        if (!OS_LOOK(OWNER, &NODE)) {
            SAY("can't look at the list %s, which %s names: %s; %s", OWNER, PATH, OS_WHY(), UNTOUCHED);
            return false;
        }
        if (NODE.KIND != OS_NOTHING || NODE.LINK) {
            SAY("the rollover file %s keeps the day of the list %s (so %s says), and a day that rolls over for one list would "
                "carry the other's into it: give each list a rollover file of its own (if %s no longer uses it, remove %s); %s",
                E->ROL_AS_GIVEN, OWNER, PATH, OWNER, PATH, UNTOUCHED);
            return false;
        }
    }
    if (!DRY)
        NAME_OWNER(PATH, LINE);
    return true;
}
