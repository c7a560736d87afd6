// Locks that the operating system holds for the process and drops when it
// ends however it ends, so that a killed event never leaves a lock behind:
// flock on POSIX, LockFileEx on Windows.
#pragma once

enum OS_LOCK_RESULT { OS_LOCKED, OS_LOCK_BUSY, OS_LOCK_FAILED };

// Opens PATH, creating it when missing but never through a link, and takes
// an exclusive lock on it without waiting: OS_LOCK_BUSY when another process
// holds it. The lock lasts until the process ends.
OS_LOCK_RESULT OS_TRY_LOCK(const char *PATH);

// Milliseconds of a clock that only goes forward, and a pause.
long long OS_MONOTONIC_MS();
void OS_PAUSE_MS(int MS);
