#include "run.h"

#include "day_stamp.h"
#include "job_file.h"
#include "list_rebuild.h"
#include "platform.h"
#include "text_stream.h"

#include <cstdio>

enum CLASH { NO_CLASH, LOG_CLASH, FILE_CLASH };

// The run writes the log, the new list and the rollover file. None of them
// may be the job file, the data file or another of the three: writing it
// would destroy what the run reads or writes elsewhere. Devices are shared
// freely. This looks at the paths before anything is opened; each file is
// checked again once it is open, by the identity of its handle (P_SEEN), for
// the spellings of one file that a path can't tell, as of a file not there
// yet. JOB is the identity of the job file, which has been read. On a clash
// *SAME is the path of the written file.
static CLASH FIND_CLASH(const P_OPEN_ID *JOB, const char **SAME)
{
    // The written three first, then the data file and the job file.
    const char *PATHS[] = {FN_LOG, FN_TMP, FN_ROL, FN_DATA};
    P_FILE_ID ID[5];
    bool NAMED[5];
    for (int I = 0; I < 4; I++)
        if ((NAMED[I] = *PATHS[I] != '\0'))
            P_IDENTIFY(PATHS[I], &ID[I]);
    ID[4].STATE = P_FILE_ID::EXISTS;
    ID[4].OPEN = *JOB;
    ID[4].PLACED = false;
    NAMED[4] = true;
    for (int I = 0; I < 3; I++) {
        if (!NAMED[I] || ID[I].OPEN.DEVICE)
            continue;
        for (int J = I + 1; J < 5; J++) {
            if (NAMED[J] && P_SAME_FILE(&ID[I], &ID[J])) {
                *SAME = PATHS[I];
                return I == 0 ? LOG_CLASH : FILE_CLASH;
            }
        }
    }
    return NO_CLASH;
}

static void LOG_STAMP(TEXT_OUT *FERR, const char *FORMAT, int32_t STAMP)
{
    char LINE[32];
    snprintf(LINE, sizeof LINE, FORMAT, (long)STAMP);
    TEXT_PUT_LINE(FERR, LINE);
}

// Every ending after the log was created comes here. The log is the report
// and nothing is left to report its own failure to, so a failure to write
// it does not change the status.
static int FINISH(TEXT_OUT *FERR, int STATUS)
{
    (void)TEXT_CLOSE(FERR);
    return STATUS;
}

int RUN(int argc, char **argv)
{
    char NAME[ITEM_SIZE] = "";
    char DATA[ITEM_SIZE] = "";

    if (argc != 2)
        return 1;
    P_SEEN SEEN = {}; // the files open or read so far, the job file first
    bool UTF8 = false;
    if (!READ_JOB(argv[1], NAME, DATA, &UTF8, &SEEN))
        return 1;
    P_PATHS_IN_UTF8(UTF8);
    return RUN_JOB(NAME, DATA, NULL, &SEEN);
}

int RUN_JOB(const char *NAME, const char *DATA, const int32_t *TODAY, P_SEEN *SEEN_SO_FAR)
{
    P_SEEN SEEN = *SEEN_SO_FAR;
    const char *SAME = NULL;
    CLASH C = FIND_CLASH(&SEEN.ID[0], &SAME);
    if (C == LOG_CLASH)
        return 1;

    // A log that is the job file is left as it was: nothing is written to it.
    TEXT_OUT FERR;
    if (TEXT_CREATE(&FERR, FN_LOG, &SEEN) != P_OPENED)
        return 1;
    TEXT_PUT_LINE(&FERR, NAME);
    if (C == FILE_CLASH) {
        TEXT_PUT_LINE(&FERR, "Same file: ", SAME);
        return FINISH(&FERR, 1);
    }

    int32_t CURR = TODAY ? *TODAY : 0;
    if (!TODAY && !TODAY_STAMP(&CURR)) {
        TEXT_PUT_LINE(&FERR, "unable to read the clock");
        return FINISH(&FERR, 1);
    }
    LOG_STAMP(&FERR, "Current:  %ld", CURR);

    int32_t PREV = 0;
    int RETVAL;
    P_EARLIER WAS; // what the rollover file held, put back when the store fails
    switch (READ_STAMP(FN_ROL, &PREV, &WAS)) {
    case STAMP_READ_FAILED:
        TEXT_PUT_LINE(&FERR, "unable to read:", FN_ROL);
        return FINISH(&FERR, 1);
    case STAMP_NONE:
        RETVAL = 0;
        TEXT_PUT_LINE(&FERR, "File not found:", FN_ROL);
        break;
    default:
        RETVAL = 1;
        LOG_STAMP(&FERR, "Previous: %ld", PREV);
        break;
    }

    const bool ROLLOVER = RETVAL == 1 && CURR > PREV;
    const bool STORE = RETVAL == 0 || CURR > PREV;

    if (!LIST_REBUILD(FN_DATA, FN_TMP, NAME, DATA, !ROLLOVER, &FERR, &SEEN))
        return FINISH(&FERR, 1);

    if (STORE) {
        switch (STORE_STAMP(FN_ROL, CURR, &WAS, &SEEN)) {
        case STAMP_SAME_FILE:
            TEXT_PUT_LINE(&FERR, "Same file: ", FN_ROL);
            return FINISH(&FERR, 1);
        case STAMP_OPEN_FAILED:
            TEXT_PUT_LINE(&FERR, "unable to open:", FN_ROL);
            return FINISH(&FERR, 1);
        case STAMP_WRITE_FAILED:
            TEXT_PUT_LINE(&FERR, "unable to write:", FN_ROL);
            return FINISH(&FERR, 1);
        case STAMP_NOT_PUT_BACK:
            TEXT_PUT_LINE(&FERR, "unable to write:", FN_ROL);
            TEXT_PUT_LINE(&FERR, "unable to restore:", FN_ROL);
            return FINISH(&FERR, 1);
        case STAMP_STORED:
            break;
        }
    }
    if (ROLLOVER) {
        TEXT_PUT_LINE(&FERR, "Date Rollover");
        return FINISH(&FERR, 98);
    }
    TEXT_PUT_LINE(&FERR, "No Date Rollover");
    return FINISH(&FERR, 99);
}
