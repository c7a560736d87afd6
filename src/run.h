// One run, from the command line to the exit status: 1 when the run failed,
// 98 when the day has rolled over since the stored stamp, 99 when it has not.
#pragma once

int RUN(int argc, char **argv);

#include "platform.h"

// The run once the job file has been read into NAME, DATA and the four paths,
// SEEN holding the job file: the same steps, log and status. TODAY, when not
// NULL, is today's stamp, read by the caller; else the run reads the clock.
int RUN_JOB(const char *NAME, const char *DATA, const int32_t *TODAY, P_SEEN *SEEN);
