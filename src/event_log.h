// The system's log of failures, where a scheduler's user looks when a job
// that runs unseen has failed: the Windows Application event log. Linux has
// no such log of its own for the recorder (cron mails its stderr).
#pragma once

// Reports LINE, the line said on stderr about a failed event (UTF-8, or the
// ANSI code page where it isn't valid UTF-8), as one error entry of the
// source rollover-record. Nothing on other systems. Its
// own failure is ignored: there is nowhere left to report it.
void OS_LOG_FAILURE(const char *LINE);
