// One run, from the command line to the exit status: 1 when the run failed,
// 98 when the day has rolled over since the stored stamp, 99 when it has not.
#pragma once

int RUN(int argc, char **argv);
