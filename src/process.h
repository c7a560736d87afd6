// The process and its console: whether someone watches its stderr, and a
// command run in the caller's folder while the process waits.
#pragma once

#include "file_access.h"

// True when stderr is a terminal, where a person sees what is said while it
// happens; a scheduler's stderr is a file, a pipe or nothing.
bool OS_STDERR_IS_TERMINAL();

// The working folder, spelt as OS_RUN_COMMAND takes it. False when it can't
// be told (it was removed).
bool OS_WORKING_FOLDER(char TO[OS_PATH_MAX]);

// Runs the command ARGV (its program looked up in PATH) in FOLDER, its
// standard streams the process's own, and waits for it to end. *STATUS is its
// exit status, 128 and the signal's number for one ended by a signal. False,
// with *WHY, when it could not be started.
bool OS_RUN_COMMAND(char *const *ARGV, const char *FOLDER, int *STATUS, const char **WHY);
