// The recorder's command line: its options, JOBFILE, and NAME and TEXT or
// the command of --locked.
#pragma once

struct OPTIONS {
    long KEEP; // -1: remove no kept list
    bool STATUS, DRY_RUN, LOCKED;
    long WAIT;
    const char *JOB, *NAME, *TEXT;
    char **COMMAND; // --locked: the command and its arguments
};

// 0 to go on, 1 for a wrong command line (said, with the usage), 2 when
// --help or --version has been answered.
int READ_OPTIONS(int argc, char **argv, OPTIONS *O);

// True when V, the NAME or TEXT (WHAT), is one line of the list that a job
// file could hold; else says why.
bool ENTRY_OK(const char *WHAT, const char *V);
