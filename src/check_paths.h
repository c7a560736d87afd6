// The refusals: what would fail only half-way through an event is refused,
// with one line, before anything is touched.
#pragma once

#include "event_steps.h"
#include "file_access.h"
#include "record_options.h"
#include "same_file.h"

// Run as root, the job file JOB (spelt GIVEN on the command line) says where
// root writes: refused when anyone else may change it. ROOT tells whether
// the process runs as root (OS_IS_ROOT).
bool CHECK_JOB_FILE(const char *GIVEN, const char *JOB, bool ROOT);

// Reads the job file JOB as the run reads it, and says why it can't be read:
// the system's words, or what about its text the reader refuses.
bool READ_JOB_FILE(const char *GIVEN, const char *JOB, char *NAME, char *DATA, bool *UTF8, SEEN *SEEN);

// The entry: NAME and TEXT from the command line, spelt as the job file's
// own lines are, or lines 1 and 2 of the job file (in NAME and DATA
// already). False, said, when it can't be one.
bool ENTRY_OF(const OPTIONS *O, bool UTF8, char *NAME, char *DATA);

// The job file's paths checked, and the event's files in *E: false, said,
// when a path is missing, a link where none may be, a folder, a device, on
// another file system than the list, in a folder others may plant names in,
// or one of the event's files is another. AGAIN, once the locks are held,
// makes the checks a planted name could defeat meanwhile, and leaves out the
// mount table and the same-file rule's look at every name. E->ROOT is told
// already.
bool CHECK_PATHS(const char *JOB, const OS_IDENTITY *JOB_ID, EVENT_FILES *E, bool AGAIN);
