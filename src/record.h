// One event recorded whole: rollover-record [--keep N] [--status]
// [--wait SECONDS] JOBFILE [NAME TEXT]. Exits 0 (98 or 99 with --status)
// once the event is on the disk, 1 when it is not, with one line on stderr.
// ARGV is UTF-8 on Windows, bytes elsewhere.
#pragma once

#include <cstddef>

int RECORD(int argc, char **argv);

// Given by each program's entry point, which knows how its command line is
// spelt: makes the NAME or TEXT in BUF (CAP bytes) the bytes that the job
// file's encoding spells it with, which UTF8 tells (the job file starts with
// the UTF-8 mark). On Windows that is UTF-8 or the ANSI code page; elsewhere
// the bytes are left as they are. False, with WHY, when the encoding can't
// hold one of its characters.
bool OS_ENTRY_TO_JOB_ENCODING(char *BUF, size_t CAP, bool UTF8, char *WHY, size_t WHY_CAP);

// Given by each program's entry point too: false, with WHY, when the job
// file's LINES (COUNT of them) have two readings. On Windows that is a job
// file without the UTF-8 mark whose lines are UTF-8 with characters beyond
// ASCII (Notepad's plain "UTF-8"), which the ANSI code page would read as
// other letters; elsewhere lines are bytes, and this is true.
bool OS_JOB_ENCODING_CLEAR(const char *const *LINES, int COUNT, bool UTF8, char *WHY, size_t WHY_CAP);
