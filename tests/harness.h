// Runs the real binary on a case laid out in a fresh folder and compares the
// exact bytes of every file afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Relative path to bytes. A path ending in '/' is a folder (its bytes empty).
using FILES = std::map<std::string, std::string>;

// The clock a case runs with: a time in seconds since 1970 (the test build's
// clock, whose local date is taken in the zone CHILD::ZONE), or NO_CLOCK for a run that ends before it reads the clock,
// which then runs the shipped binary.
const int64_t NO_CLOCK = INT64_MIN;

// How the child process runs: the time zone of a run with the test clock,
// and limits set in it before it starts.
struct CHILD {
    std::string ZONE = "UTC"; // TZ of a run with the test clock; the machine's own for the others
    long STACK = 0;           // RLIMIT_STACK in bytes; 0: as the tests run
    long FILE_SIZE = 0;       // RLIMIT_FSIZE in bytes; 0: as the tests run
};

struct CASE {
    std::string WHAT;
    FILES BEFORE;                     // laid out before the run
    int STATUS;                       // the exit status expected
    FILES AFTER;                      // every file written, with its bytes
    int64_t CLOCK = NO_CLOCK;
    std::vector<std::string> ARGS = {"job.txt"};
    std::map<std::string, int> MODES; // permissions set before the run
    std::map<std::string, std::string> LINKS;     // symbolic links to lay, name to target
    std::map<std::string, std::string> HARDLINKS; // further names for files of BEFORE
    std::string LINUX_ONLY;           // why the case can't be made on Windows, if it can't
    bool WINDOWS_ONLY = false;        // a case of Windows' own (NUL and the like)
    CHILD HOW = {};
};

// "@DIR@" in arguments, file names and bytes stands for the case's folder.
// For the Windows build under wine, "@ZDIR@" stands for it as a Windows path
// on drive Z: (wine's drive for /), and "@CDIR@" on drive C: (the prefix's
// drive_c, where a link to the tests' folder is made; a case that needs one
// is left out when it can't be).
// Files of BEFORE not in AFTER must be unchanged, and no other file may
// appear. Runs without DAC override, so that as root too a file's mode holds.
void RUN_CASE(const CASE &C);

// Runs BINARY with ARGS in DIR, the clock set as for a case; returns the exit
// status (-1 when it did not exit) and puts what it wrote to the console in
// *SAID.
int RUN_TOOL(const std::string &BINARY, const std::string &DIR, int64_t CLOCK, const std::vector<std::string> &ARGS,
             std::string *SAID, const std::vector<std::string> &TRACE = {}, const CHILD &HOW = {});

// The bytes of the file at PATH, or a note in angle brackets when it can't be read.
std::string READ_ALL(const std::string &PATH);

// Writes BYTES to the file at PATH, failing the test when it can't.
void WRITE_ALL(const std::string &PATH, const std::string &BYTES);

// Gives up, for this process and what it starts, root's power to pass over a
// file's mode, so that as root too the mode holds. Does nothing for others.
void DROP_DAC_OVERRIDE();

// A fresh folder under the tests' temporary folder.
std::string FRESH_FOLDER();

// Removes the tests' temporary folder when no case left anything in it.
void TIDY_TEMP_ROOT();

// Paths of the binaries under test, set by main.
extern std::string TOOL;       // the shipped binary
extern std::string TOOL_CLOCK; // the same run with the test clock; empty when there is none
extern std::vector<std::string> LAUNCHER; // what runs the binaries, when they are not run directly (wine, qemu)
extern std::vector<std::string> TRACING;  // the environment that turns on the launcher's file tracing
extern bool WINDOWS;           // TOOL is the Windows build

// The day most cases run on: with the test clock 2 March 1995 (stamp 95060);
// for a build without one (Windows), today, on the machine's clock.
struct TEST_DAY {
    int64_t CLOCK; // NO_CLOCK for the machine's clock
    int32_t CURR;
};
extern TEST_DAY DAY;
std::string CURRENT();           // "Current:  " and DAY's stamp
std::string PREVIOUS(int DAYS);  // "Previous: " and the stamp DAYS from DAY's

// Cases left out on this platform, with the reason; printed by main.
void NOTE_LEFT_OUT(const std::string &WHY, const std::string &WHAT);
void PRINT_LEFT_OUT();

// Seconds since 1970 of a UTC time "YYYY-MM-DD HH:MM:SS".
int64_t AT(const char *WHEN);

// Builders for the bytes of the files.
std::string DOS(const std::vector<std::string> &LINES); // each line + CR LF
std::string STAMP(int32_t V);                          // four bytes, LSB first
std::string JOB(const std::string &NAME, const std::string &DATA,
                const std::string &FN_DATA = "data.txt", const std::string &FN_TMP = "new.txt",
                const std::string &FN_ROL = "rol.dat", const std::string &FN_LOG = "log.txt");
