// One event recorded whole: rollover-record [--keep N] [--status]
// [--wait SECONDS] [--dry-run] JOBFILE [NAME TEXT], or the list's locks held
// around a command (--locked). Exits 0 (98 or 99 with --status) once the
// event is on the disk, 1 when it is not, with one line on stderr (and, on
// Windows, in the Application event log). ARGV is UTF-8 on Windows, bytes
// elsewhere.
#pragma once

int RECORD(int argc, char **argv);
