#include "record_options.h"

#include "event_steps.h"
#include "job_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ROLLOVER_VERSION
#define ROLLOVER_VERSION "0"
#endif

static const char USAGE[] = "usage: rollover-record [--keep N] [--status] [--wait SECONDS] [--dry-run] JOBFILE [NAME TEXT]; "
                            "rollover-record --locked [--wait SECONDS] JOBFILE -- COMMAND [ARGUMENT]...";

static const char HELP[] = "Usage: rollover-record [OPTION]... JOBFILE [NAME TEXT]\n"
                           "  or:  rollover-record --locked [--wait SECONDS] JOBFILE -- COMMAND [ARGUMENT]...\n"
                           "Records one event in the list that JOBFILE names: the list's lines that\n"
                           "contain NAME are dropped and TEXT is added. On the first event of a new day\n"
                           "the finished day's list is kept as LIST.YYYY-MM-DD and the list starts\n"
                           "afresh. Without NAME and TEXT, lines 1 and 2 of JOBFILE give them.\n"
                           "\n"
                           "  --keep N          after the event, remove the oldest kept lists of this\n"
                           "                    list (LIST.YYYY-MM-DD and LIST.YYYY-MM-DD.2 ... in its\n"
                           "                    folder, oldest by the day in the name) until N are left;\n"
                           "                    the one this event kept is never removed (default: none)\n"
                           "  --status          exit 98 on a new day and 99 on the same day, as\n"
                           "                    rollover does, instead of 0\n"
                           "  --wait SECONDS    wait this long at most for another event, or for an edit\n"
                           "                    that holds a lock on the list (default 300)\n"
                           "  --dry-run         change nothing, and print what the event would do\n"
                           "  --locked          take the events' locks, finish an event that was cut\n"
                           "                    off, run COMMAND in this folder (to edit the list) and\n"
                           "                    let go; exits with COMMAND's status\n"
                           "  --help            show this help and exit\n"
                           "  --version         show the version and exit\n"
                           "\n"
                           "Options come before JOBFILE. NAME and TEXT are used as given; one that\n"
                           "starts with '--' needs a '--' before it.\n"
                           "\n"
                           "Relative paths in JOBFILE are taken from JOBFILE's folder. Prints nothing\n"
                           "when the event is recorded; exits 0 (98 or 99 with --status) once it is on\n"
                           "the disk, and 1 with one line on stderr when it is not.\n";

static bool NUMBER(const char *TEXT, long MAX, long *V)
{
    char *END;
    if (!*TEXT || *TEXT == '-' || *TEXT == '+')
        return false;
    *V = strtol(TEXT, &END, 10);
    return !*END && *V >= 0 && *V <= MAX;
}

int READ_OPTIONS(int argc, char **argv, OPTIONS *O)
{
    *O = {-1, false, false, false, 300, NULL, NULL, NULL, NULL};
    const char *REST[3];
    int N = 0;
    bool ENDED = false; // by "--": what follows is JOBFILE, NAME and TEXT as they are
    for (int I = 1; I < argc; I++) {
        const char *A = argv[I];
        if (O->LOCKED && N == 1) {
            if (strcmp(A, "--") != 0 || I + 1 == argc) {
                SAY("--locked takes the command after JOBFILE and --, as in: --locked job.txt -- editor list.txt\n%s", USAGE);
                return 1;
            }
            O->COMMAND = argv + I + 1;
            break;
        }
        if (!ENDED && strcmp(A, "--") == 0) {
            ENDED = true;
            continue;
        }
        // After JOBFILE an option would be taken for the entry, which is
        // seldom what was meant: NAME and TEXT that start with "--" follow
        // a "--". A single '-' starts an entry ("-5 degrees").
        if (!ENDED && N > 0 && strncmp(A, "--", 2) == 0) {
            SAY("'%s' comes after JOBFILE, where it would be taken for the entry: put options before JOBFILE, or write -- "
                "before an entry that starts with '-'; %s",
                A, UNTOUCHED);
            return 1;
        }
        if (ENDED || N > 0 || A[0] != '-' || A[1] == '\0') {
            if (N == 3) {
                SAY("too many arguments\n%s", USAGE);
                return 1;
            }
            REST[N++] = A;
            continue;
        }
        if (strcmp(A, "--help") == 0 || strcmp(A, "-h") == 0) {
            bool OK = fputs(HELP, stdout) >= 0 && fflush(stdout) == 0;
            return OK ? 2 : 1;
        }
        if (strcmp(A, "--version") == 0) {
            bool OK = fputs("rollover-record " ROLLOVER_VERSION "\n", stdout) >= 0 && fflush(stdout) == 0;
            return OK ? 2 : 1;
        }
        bool *FLAG = strcmp(A, "--status") == 0    ? &O->STATUS
                     : strcmp(A, "--dry-run") == 0 ? &O->DRY_RUN
                     : strcmp(A, "--locked") == 0  ? &O->LOCKED
                                                   : NULL;
        if (FLAG) {
            *FLAG = true;
            continue;
        }
        long *TO = strncmp(A, "--keep", 6) == 0 ? &O->KEEP : strncmp(A, "--wait", 6) == 0 ? &O->WAIT : NULL;
        if (TO && (A[6] == '=' || A[6] == '\0')) {
            const char *V = A[6] == '=' ? A + 7 : I + 1 < argc ? argv[++I] : NULL;
            if (!V || !NUMBER(V, 1000000, TO)) {
                SAY("%.6s takes a number from 0 up, not '%s'\n%s", A, V ? V : "", USAGE);
                return 1;
            }
            continue;
        }
        SAY("unknown option '%s'\n%s", A, USAGE);
        return 1;
    }
    if (O->LOCKED && (O->KEEP >= 0 || O->STATUS || O->DRY_RUN || N != 1 || !O->COMMAND)) {
        SAY("%s\n%s",
            N == 0                  ? "no job file given"
            : N == 1 && !O->COMMAND ? "--locked needs a command after JOBFILE and --"
                                    : "--locked takes only --wait, JOBFILE, -- and a command",
            USAGE);
        return 1;
    }
    if (N != 1 && N != 3) {
        SAY("%s\n%s", N == 0 ? "no job file given" : "give both NAME and TEXT, or neither", USAGE);
        return 1;
    }
    O->JOB = REST[0];
    if (N == 3) {
        O->NAME = REST[1];
        O->TEXT = REST[2];
    }
    return 0;
}

bool ENTRY_OK(const char *WHAT, const char *V)
{
    size_t N = strlen(V);
    if (strpbrk(V, "\r\n"))
        SAY("the %s holds a line end (CR or LF): an entry is one line; %s", WHAT, UNTOUCHED);
    else if (strchr(V, 26))
        SAY("the %s holds a SUB (^Z), which ends a text file; %s", WHAT, UNTOUCHED);
    else if (N > ITEM_SIZE - 1)
        SAY("the %s is %zu bytes long: at most %d fit; %s", WHAT, N, ITEM_SIZE - 1, UNTOUCHED);
    else
        return true;
    return false;
}
