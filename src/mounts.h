// Mounts whose locks stay on their own machine: a network file system
// mounted so that a lock is taken without asking the server (cifs "nobrl";
// nfs "nolock", "local_lock=flock" or "local_lock=all") excludes nothing
// between machines, and events of two machines would run at once.
#pragma once

#include <cstddef>

//
// And SMB mounts whose client trusts what it has looked at for a while
// (cifs "actimeo=1", the default): a name another machine's event renamed
// or removed within that time still leads this machine to the file it led
// to before, and an event would be built on yesterday's list or take the
// new list for the list. Only "actimeo=0" (or acregmax=0 and acdirmax=0)
// makes it ask the server each time; NFS asks at each open.
enum MOUNT_LOCKS { NOT_THIS_MOUNT, LOCKS_SHARED, LOCKS_LOCAL, VIEW_CACHED };

// Reads one line of Linux's mount table (/proc/self/mountinfo): whether it
// is the mount of the device MAJOR:MINOR, and then whether its locks stay
// local, with the option that says so in OPTION (CAP bytes).
// VIEW_CACHED names the cache's option, or "actimeo=1" when none is shown.
MOUNT_LOCKS MOUNT_LINE_LOCKS(const char *LINE, unsigned MAJOR, unsigned MINOR, char *OPTION, size_t CAP);

// Why a mount with OPTION (as MOUNT_LINE_LOCKS names it) is refused, and
// what it needs instead.
const char *MOUNT_ADVICE(const char *OPTION);
