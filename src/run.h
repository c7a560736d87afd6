// One run, from the command line to the exit status: 1 when the run failed,
// 98 when the day has rolled over since the stored stamp, 99 when it has not.
#pragma once

#include "same_file.h"

#include <cstdint>

int RUN(int argc, char **argv);

// The run once the job file has been read: FN_DATA, FN_TMP, FN_ROL and
// FN_LOG hold its paths (the UTF-8 switch set for them), NAME and DATA its
// entry, and SEEN the job file's identity as its first entry (as READ_JOB
// leaves it). From the check of the paths on, everything RUN does: CURR NULL
// reads today's stamp from the clock, otherwise *CURR is today's stamp.
// With LOG_WHY (LOG_WHY_MAX bytes), the system's words for why the log could
// not be written go there, and "" when it was (or none was opened).
// MOVED_AFTER tells that the caller renames the new list over the list and
// then flushes the new list's folder: a run that stores no stamp leaves the
// folder's flush to it, since nothing waits for the new list's name before.
// REFUSED tells that the caller has refused paths that name one file (the
// recorder's refusals): the look by path before the opens is left out, and
// the opens hold the same-file rule by the files' identities alone, as they
// do for a file that no path tells.
enum { LOG_WHY_MAX = 256 };
int RUN_JOB(const char *NAME, const char *DATA, const int32_t *CURR, SEEN *SEEN, char *LOG_WHY = NULL, bool MOVED_AFTER = false,
            bool REFUSED = false);
