// The same-file rule: the run writes the log, the new list and the rollover
// file, and none of them may be the job file, the data file or another of
// the three, however the paths are spelt, since writing it would destroy
// what the run reads or writes elsewhere. Devices (/dev/null, NUL) may be
// named any number of times.
#pragma once

#include "file_access.h"

// The files a run has opened or identified so far, the job file first.
enum { SEEN_MAX = 8 };
struct SEEN {
    OS_IDENTITY ID[SEEN_MAX];
    bool WRITTEN[SEEN_MAX]; // the run writes the file
    int N;
};

// Adds ID to SEEN; false, adding nothing, when it is a file of SEEN and
// either of the two is written: *WITH, when given, is then the index of the
// other. A NULL SEEN takes every file.
bool SEEN_ADD(SEEN *SEEN, const OS_IDENTITY *ID, bool WRITTEN, int *WITH = NULL);

// True when the two paths identified name the same file, however they are
// spelt.
bool SAME_FILE(const OS_FILE_ID *A, const OS_FILE_ID *B);

enum CLASH { NO_CLASH, LOG_CLASH, FILE_CLASH };

// Looks at the paths before anything is opened: an existing file by its
// identity, a file not there yet by the full path that creating it would
// take. JOB is the identity of the job file, which has been read. On a clash
// *SAME is the path of the written file of the two (the first of LOG,
// NEW_LIST and ROL): LOG_CLASH when it is the log.
CLASH FIND_CLASH(const char *LOG, const char *NEW_LIST, const char *ROL, const char *DATA, const OS_IDENTITY *JOB, const char **SAME);

// The written files as CLAIM_FILES leaves them.
enum { CLAIMED_LOG, CLAIMED_NEW_LIST, CLAIMED_ROL };
struct CLAIMED {
    FILE *LOG;      // open for writing, not emptied yet; NULL when it can't be opened
    FILE *NEW_LIST; // the same; NULL when it can't be opened, which the rebuild reports
    bool MADE[3];   // created by this run: the log, the new list, the rollover file
};

// Finds the spellings of one file that no path can tell, such as two of a
// file not there yet through a bind mount, before anything is written: opens
// the log and the new list for writing without emptying either, creating
// the one that is not there, then identifies the rollover file, creating it
// empty when it is not there, and the data file, each checked against SEEN
// and added to it. With ALL false only the log is opened. A clash is told
// as by FIND_CLASH; what was claimed is in *OWN either way, for the run to
// write or to close and remove.
CLASH CLAIM_FILES(const char *LOG, const char *NEW_LIST, const char *ROL, const char *DATA, bool ALL, SEEN *SEEN, CLAIMED *OWN,
                  const char **SAME);
