// Locks that the operating system holds for the process and drops when it
// ends however it ends, so that a killed event never leaves a lock behind:
// flock on POSIX, LockFileEx on Windows.
#pragma once

#include <cstdint>

enum OS_LOCK_RESULT { OS_LOCKED, OS_LOCK_BUSY, OS_LOCK_FAILED };

// Opens PATH, creating it when missing but never through a link, and takes
// an exclusive lock on it, waiting for it MS milliseconds at most (0: not
// at all). On POSIX the wait blocks until the lock is let go or the time
// is up; it doesn't poll (Windows polls: see lock-win32.cpp). OS_LOCK_BUSY when another process still held it then (or
// the wait was cut short), or when PATH named another file by the time the
// lock was taken (take it again). The lock lasts until the process ends.
OS_LOCK_RESULT OS_TAKE_LOCK(const char *PATH, long long MS);

// Milliseconds of a clock that only goes forward.
long long OS_MONOTONIC_MS();

// Takes an exclusive lock on the existing file PATH itself, waiting as
// OS_TAKE_LOCK does, as a tool that edits the file in place takes it
// (flock), so that an event waits for such an edit: OS_LOCK_BUSY when
// another process still holds it, or when PATH named another file by the
// time the lock was taken (take it again). OS_LOCKED when there is no file
// at PATH, and on Windows, where a lock on the file itself would keep other
// programs from reading it. OWN_DISK, when given, is a volume (an
// OS_IDENTITY's) that OS_LOCKS_STAY_LOCAL told on this machine's own disks:
// a file locked there is on no share, whose file system needs no look.
OS_LOCK_RESULT OS_TAKE_LOCK_FILE(const char *PATH, long long MS, const uint64_t *OWN_DISK = nullptr);
