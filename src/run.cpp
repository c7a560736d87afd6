#include "run.h"

#include "day_stamp.h"
#include "job_file.h"
#include "list_rebuild.h"
#include "file_access.h"
#include "text_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static void LOG_STAMP(FILE *FERR, const char *FORMAT, int32_t STAMP)
{
    char LINE[32];
    snprintf(LINE, sizeof LINE, FORMAT, (long)STAMP);
    TEXT_PUT_LINE(FERR, LINE);
}

// A run that fails leaves no file it made but the log: the new list and the
// rollover file it made go (the log too when it is not to be written, FERR
// NULL). One that can't be removed is logged, as far as there is a log.
static void UNDO(CLAIMED *OWN, FILE *FERR)
{
    // Nothing was written through them: the run ends, and says why.
    if (OWN->LOG)
        (void)fclose(OWN->LOG);
    if (OWN->NEW_LIST)
        (void)fclose(OWN->NEW_LIST);
    OWN->LOG = OWN->NEW_LIST = NULL;
    const char *PATHS[] = {FN_LOG, FN_TMP, FN_ROL};
    const OS_EARLIER NOT_THERE = {}; // what a file the run made was: nothing
    for (int I = FERR ? CLAIMED_NEW_LIST : CLAIMED_LOG; I <= CLAIMED_ROL; I++)
        if (OWN->MADE[I] && !OS_PUT_BACK(PATHS[I], &NOT_THERE) && FERR)
            TEXT_PUT_LINE(FERR, "unable to restore:", PATHS[I]);
    OWN->MADE[CLAIMED_LOG] = OWN->MADE[CLAIMED_NEW_LIST] = OWN->MADE[CLAIMED_ROL] = false;
}

// Every ending after the log was opened comes here. The log is the report
// and nothing is left in the run to report its own failure to, so a failure
// to write it does not change the status; a caller that has a console of its
// own is told why (LOG_WHY).
static int FINISH(FILE *FERR, int STATUS, CLAIMED *OWN, char *LOG_WHY)
{
    if (STATUS == 1)
        UNDO(OWN, FERR);
    if (!TEXT_CLOSE(FERR) && LOG_WHY)
        snprintf(LOG_WHY, LOG_WHY_MAX, "%s", strerror(errno ? errno : EIO));
    return STATUS;
}

int RUN(int argc, char **argv)
{
    char NAME[ITEM_SIZE] = "";
    char DATA[ITEM_SIZE] = "";

    if (argc != 2)
        return 1;
    SEEN FILES = {}; // the files open or read so far, the job file first
    bool UTF8 = false;
    if (!READ_JOB(argv[1], NAME, DATA, &UTF8, &FILES))
        return 1;
    OS_PATHS_IN_UTF8(UTF8);
    return RUN_JOB(NAME, DATA, NULL, &FILES);
}

int RUN_JOB(const char *NAME, const char *DATA, const int32_t *CURR_GIVEN, SEEN *FILES, char *LOG_WHY, bool MOVED_AFTER, bool REFUSED)
{
    if (LOG_WHY)
        LOG_WHY[0] = '\0';
    const char *SAME = NULL;
    CLASH C = REFUSED ? NO_CLASH : FIND_CLASH(FN_LOG, FN_TMP, FN_ROL, FN_DATA, &FILES->ID[0], &SAME);
    if (C == LOG_CLASH)
        return 1;
    // Every file the run writes is open or there before anything is written;
    // after a clash of the paths, the log alone.
    CLAIMED OWN;
    const CLASH BY_ID = CLAIM_FILES(FN_LOG, FN_TMP, FN_ROL, FN_DATA, C == NO_CLASH, FILES, &OWN, &SAME);
    if (C == NO_CLASH)
        C = BY_ID;
    // A log that is one of the other files is left as it was: nothing is
    // written to it.
    if (!OWN.LOG || C == LOG_CLASH || !OS_EMPTY(OWN.LOG)) {
        UNDO(&OWN, NULL);
        return 1;
    }
    FILE *FERR = OWN.LOG;
    OWN.LOG = NULL;
    // The log's few lines gather here and go out in one write at its close;
    // given before the first, so that the C library asks no fstat for a
    // buffer of its own.
    static char LOG_BUF[4096];
    (void)setvbuf(FERR, LOG_BUF, _IOFBF, sizeof LOG_BUF);
    TEXT_PUT_LINE(FERR, NAME);
    if (C == FILE_CLASH) {
        TEXT_PUT_LINE(FERR, "Same file: ", SAME);
        return FINISH(FERR, 1, &OWN, LOG_WHY);
    }

    int32_t CURR;
    if (CURR_GIVEN)
        CURR = *CURR_GIVEN;
    else if (!TODAY_STAMP(&CURR)) {
        TEXT_PUT_LINE(FERR, "unable to read the clock");
        return FINISH(FERR, 1, &OWN, LOG_WHY);
    }
    LOG_STAMP(FERR, "Current:  %ld", CURR);

    int32_t PREV = 0;
    int RETVAL;
    OS_EARLIER WAS; // what the rollover file held, put back when the store fails
    const STAMP_READ FOUND = READ_STAMP(FN_ROL, &PREV, &WAS);
    if (OWN.MADE[CLAIMED_ROL])
        WAS = {}; // made by this run, empty: not there before
    switch (FOUND) {
    case STAMP_READ_FAILED:
        TEXT_PUT_LINE(FERR, "unable to read:", FN_ROL);
        return FINISH(FERR, 1, &OWN, LOG_WHY);
    case STAMP_NONE:
        RETVAL = 0;
        TEXT_PUT_LINE(FERR, "File not found:", FN_ROL);
        break;
    default:
        RETVAL = 1;
        LOG_STAMP(FERR, "Previous: %ld", PREV);
        break;
    }

    const bool ROLLOVER = RETVAL == 1 && CURR > PREV;
    const bool STORE = RETVAL == 0 || CURR > PREV;

    FILE *NEW_LIST = OWN.NEW_LIST;
    OWN.NEW_LIST = NULL; // the rebuild closes it
    if (!LIST_REBUILD(NEW_LIST, FN_DATA, FN_TMP, NAME, DATA, !ROLLOVER, FERR, FILES, STORE || !MOVED_AFTER))
        return FINISH(FERR, 1, &OWN, LOG_WHY);

    if (STORE) {
        const STAMP_STORE R = STORE_STAMP(FN_ROL, CURR, &WAS);
        // A store that opened the file has put back what it changed, a file
        // the run made included.
        if (R != STAMP_OPEN_FAILED)
            OWN.MADE[CLAIMED_ROL] = false;
        switch (R) {
        case STAMP_OPEN_FAILED:
            TEXT_PUT_LINE(FERR, "unable to open:", FN_ROL);
            return FINISH(FERR, 1, &OWN, LOG_WHY);
        case STAMP_WRITE_FAILED:
            TEXT_PUT_LINE(FERR, "unable to write:", FN_ROL);
            return FINISH(FERR, 1, &OWN, LOG_WHY);
        case STAMP_NOT_PUT_BACK:
            TEXT_PUT_LINE(FERR, "unable to write:", FN_ROL);
            TEXT_PUT_LINE(FERR, "unable to restore:", FN_ROL);
            return FINISH(FERR, 1, &OWN, LOG_WHY);
        case STAMP_STORED:
            break;
        }
    }
    if (ROLLOVER) {
        TEXT_PUT_LINE(FERR, "Date Rollover");
        return FINISH(FERR, 98, &OWN, LOG_WHY);
    }
    TEXT_PUT_LINE(FERR, "No Date Rollover");
    return FINISH(FERR, 99, &OWN, LOG_WHY);
}
