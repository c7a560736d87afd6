// Runs the real binary on a case laid out in a fresh folder and compares the
// exact bytes of every file afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Relative path to bytes. A path ending in '/' is a folder (its bytes empty).
using FILES = std::map<std::string, std::string>;

// A case's clock: seconds since 1970, which runs the test-clock build (its
// local date taken in the zone CHILD::ZONE), or NO_CLOCK, which runs the
// shipped binary on the machine's clock.
const int64_t NO_CLOCK = INT64_MIN;

// How the child process runs.
struct CHILD {
    std::string ZONE = "UTC"; // TZ of a run with the test clock; the machine's own for the others
    long STACK = 0;           // RLIMIT_STACK in bytes; 0: as the tests run
    long FILE_SIZE = 0;       // RLIMIT_FSIZE in bytes; 0: as the tests run
};

struct CASE {
    std::string WHAT;
    FILES BEFORE; // laid out before the run
    int STATUS;   // the exit status expected
    FILES AFTER;  // every file written, with its bytes
    int64_t CLOCK = NO_CLOCK;
    std::string JOB; // the bytes of job.txt, laid out with BEFORE when not empty
    std::vector<std::string> ARGS = {"job.txt"};
    std::map<std::string, int> MODES;             // permissions set before the run
    std::map<std::string, std::string> LINKS;     // symbolic links to lay, name to target
    std::map<std::string, std::string> HARDLINKS; // further names for files of BEFORE
    std::string LINUX_ONLY;                       // why the case can't be made on Windows, if it can't
    bool WINDOWS_ONLY = false;                    // a case of Windows' own (NUL and the like)
    CHILD HOW = {};
};

// "@DIR@" in arguments, file names and bytes stands for the case's folder;
// for the Windows build under wine "@ZDIR@" stands for it on drive Z:
// (wine's drive for /) and "@CDIR@" on drive C: (through a link in the
// prefix's drive_c; a case that needs one is left out when it can't be made).
// Files of BEFORE not in AFTER must be unchanged, and no other file may
// appear. The folder is removed when the case passes, kept when it fails.
void RUN_CASE(const CASE &C);
void RUN_ALL(const std::vector<CASE> &CASES);

// Runs BINARY (through LAUNCHER) with ARGS in DIR, the clock set as for a
// case; returns the exit status (-1 when it did not exit) and puts what it
// wrote to the console in *SAID.
int RUN_TOOL(const std::string &BINARY, const std::string &DIR, int64_t CLOCK, const std::vector<std::string> &ARGS, std::string *SAID,
             const CHILD &HOW = {});

std::string READ_ALL(const std::string &PATH);                      // the file's bytes, or a note in angle brackets
bool WRITE_FILE(const std::string &PATH, const std::string &BYTES); // false when it can't
std::string FRESH_FOLDER();                                         // under the tests' temporary folder, in $TMPDIR
void TIDY_TEMP_ROOT();                                              // removes that folder unless a case kept its files there

// Set by main: the binaries under test, and what runs them.
extern std::string TOOL;                  // the shipped binary
extern std::string TOOL_CLOCK;            // the test-clock build; empty when there is none
extern std::vector<std::string> LAUNCHER; // wine or qemu with its options; empty for a program of this machine
extern bool WINDOWS;                      // TOOL is the Windows build

// The day most cases run on: with the test clock 2 March 1995 (stamp 95060);
// without one, today on the machine's clock.
struct TEST_DAY {
    int64_t CLOCK; // NO_CLOCK for the machine's clock
    int32_t CURR;
};
extern TEST_DAY DAY;
std::string CURRENT();          // "Current:  " and DAY's stamp
std::string PREVIOUS(int DAYS); // "Previous: " and the stamp DAYS from DAY's

// Cases left out on this platform, with the reason; printed by main.
void NOTE_LEFT_OUT(const std::string &WHY, const std::string &WHAT);
void PRINT_LEFT_OUT();

// Seconds since 1970 of a UTC time "YYYY-MM-DD HH:MM:SS".
int64_t UTC_TIME(const char *WHEN);

// Builders for the bytes of the files.
std::string DOS(const std::vector<std::string> &LINES); // each line + CR LF
std::string STAMP(int32_t V);                           // four bytes, LSB first
std::string JOB(const std::string &NAME, const std::string &DATA, const std::string &FN_DATA = "data.txt",
                const std::string &FN_TMP = "new.txt", const std::string &FN_ROL = "rol.dat", const std::string &FN_LOG = "log.txt");
