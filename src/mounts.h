// Mounts whose locks stay on their own machine: a network file system
// mounted so that a lock is taken without asking the server (cifs "nobrl";
// nfs "nolock", "local_lock=flock" or "local_lock=all") excludes nothing
// between machines, and events of two machines would run at once.
#pragma once

#include <cstddef>

enum MOUNT_LOCKS { NOT_THIS_MOUNT, LOCKS_SHARED, LOCKS_LOCAL };

// Reads one line of Linux's mount table (/proc/self/mountinfo): whether it
// is the mount of the device MAJOR:MINOR, and then whether its locks stay
// local, with the option that says so in OPTION (CAP bytes).
MOUNT_LOCKS MOUNT_LINE_LOCKS(const char *LINE, unsigned MAJOR, unsigned MINOR, char *OPTION, size_t CAP);
