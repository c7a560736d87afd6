// The event's locks: one beside each file it writes, and the list's own.
#pragma once

#include "event_steps.h"

// Waits for the lock on PATH, a lock file or (FILE_ITSELF) the list, for
// what is left of WAIT seconds since START, and says once, where someone
// watches, that it waits. AFTER says what a failure leaves. OWN_DISK: as
// for OS_TAKE_LOCK_FILE.
bool WAIT_FOR_LOCK(const char *PATH, bool FILE_ITSELF, long WAIT, long long START, bool *SAID, const char *AFTER,
                   const uint64_t *OWN_DISK = nullptr);

// Takes the locks of the list, the new list, the rollover file and the log,
// in the order of their paths, so that two events never wait for each other;
// then those that earlier versions left, which are removed once held, and
// the lock on the list itself that an edit under flock holds.
bool TAKE_LOCKS(const EVENT_FILES *E, long WAIT, const char *AFTER);
