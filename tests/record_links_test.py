#!/usr/bin/env python3
"""Where others can write: rollover-record writes no file through a link
planted under a name it is about to use, and run as root it refuses a folder
that another user can write.

For each name the recorder writes or creates (its locks, its note, the old
scripts' leftovers it clears, the kept list, the new list, the rollover file
and the log), a symbolic link to a file outside the folder is laid under that
name, and an event (on a new day, so that it keeps a list and writes its
note) runs: it is refused, or it goes on, and either way the linked file's
bytes and mode are as they were. Then folders that others can write, as
root: refused with nothing touched, the sticky /tmp-like folder included
(others may still make names in it that the event would then use), and so
is a job whose list's folder is root's alone but whose log's or rollover
file's is not. Then, as root, a list of another user and group, with set-ID
or sticky bits: the new list keeps them all, and a chmod that fails (strace)
fails the event.

    record_links_test.py ROLLOVER_RECORD_WITH_TEST_CLOCK
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

DAY1 = 1798113600  # 2026-12-24 12:00 UTC, stamp 126357
DAY2 = DAY1 + 86400
JOB = b"alice\r\nalice out\r\nlist.txt\r\nlist.new\r\nrollover.dat\r\nrollover.log\r\n"
LIST = b"bob: in\r\nalice: in\r\n"
VICTIM = b"precious bytes\n"
KEPT = "list.txt.2026-12-24"

# Name laid as a link, and whether the event must be refused (else recorded).
PLANTED = [
    (".list.txt.lock", True),
    (".list.new.lock", True),
    (".rollover.dat.lock", True),
    (".rollover.log.lock", True),
    ("list.txt.lock", True),
    ("rollover.log.lock", True),
    ("list.new", True),
    ("rollover.dat", True),
    ("rollover.log", True),
    (".list.txt.note", True),  # a note is read only as a plain file, and never through a link
    ("list.txt.note", True),
    ("list.txt.pending.new", False),
    (KEPT, False),
]


def stamp(v):
    return v.to_bytes(4, "little")


def snapshot(folder):
    out = {}
    for n in sorted(os.listdir(folder)):
        p = os.path.join(folder, n)
        st = os.lstat(p)
        if stat.S_ISLNK(st.st_mode):
            out[n] = ("link", os.readlink(p))
        elif stat.S_ISDIR(st.st_mode):
            out[n] = ("folder", stat.S_IMODE(st.st_mode))
        else:
            with open(p, "rb") as f:
                out[n] = ("file", f.read(), stat.S_IMODE(st.st_mode))
    return out


def run(tool, folder, clock, name="carol", text="carol in", user=None, strace=None):
    env = {"TZ": "UTC", "ROLLOVER_TEST_CLOCK": str(clock), "PATH": "/usr/bin:/bin", "ASAN_OPTIONS": "detect_leaks=0"}
    argv = [tool, os.path.join(folder, "job.txt"), name, text]
    if user is not None:
        argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + argv
    if strace is not None:
        argv = [shutil.which("strace"), "-f", "-qq", "-o", "/dev/null", *strace, "--"] + argv
    p = subprocess.run(argv, cwd="/", env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


def lay(folder, job=JOB):
    with open(os.path.join(folder, "job.txt"), "wb") as f:
        f.write(job)
    with open(os.path.join(folder, "list.txt"), "wb") as f:
        f.write(LIST)
    with open(os.path.join(folder, "rollover.dat"), "wb") as f:
        f.write(stamp(126357))


def main():
    tool = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("record_links: not root; the root-only folder checks need root: skipped")
        return 0
    failures = []
    root = tempfile.mkdtemp(prefix="record-links-")
    try:
        outside = os.path.join(root, "outside")
        os.mkdir(outside, 0o700)
        victim = os.path.join(outside, "victim")

        for name, refused in PLANTED:
            folder = os.path.join(root, "case")
            shutil.rmtree(folder, ignore_errors=True)
            os.mkdir(folder, 0o755)
            lay(folder)
            if os.path.lexists(os.path.join(folder, name)):
                os.remove(os.path.join(folder, name))
            with open(victim, "wb") as f:
                f.write(VICTIM)
            os.chmod(victim, 0o640)
            os.symlink(victim, os.path.join(folder, name))
            before = snapshot(folder)
            code, out, err = run(tool, folder, DAY2)
            problems = []
            with open(victim, "rb") as f:
                if f.read() != VICTIM:
                    problems.append("the linked file was written")
            if stat.S_IMODE(os.stat(victim).st_mode) != 0o640:
                problems.append("the linked file's mode changed")
            if out:
                problems.append(f"stdout {out!r}")
            if refused:
                if code != 1 or err.count(b"\n") != 1:
                    problems.append(f"status {code}, stderr {err!r}: not refused with one line")
                if snapshot(folder) != before:
                    problems.append("the folder changed though the event was refused")
            else:
                if code != 0 or err:
                    problems.append(f"status {code}, stderr {err!r}")
                now = snapshot(folder)
                if now.get("list.txt", (None, None))[1] != b"carol in\r\n":
                    problems.append(f"list.txt is {now.get('list.txt')!r}")
                kept = [n for n in now if n.startswith("list.txt.2026-12-24") and now[n][0] == "file"]
                if kept != [KEPT if name != KEPT else KEPT + ".2"] or now[kept[0]][1] != LIST:
                    problems.append(f"kept lists {kept}")
                if name == KEPT and now.get(KEPT) != ("link", victim):
                    problems.append("the planted kept name was not left as it was")
            if problems:
                failures.append(f"link at {name}: " + "; ".join(problems))
        print(f"record_links: a link planted at each of {len(PLANTED)} names: "
              f"{'ok' if not failures else 'FAILED'}")

        # Folders others can write: as root, any that its group, another
        # owner or every user can; for every user, one that every user can
        # (sticky /tmp too). A team's group-writable folder is the user's.
        folders = [("group-writable", 0o775, 0, None, True), ("world-writable", 0o777, 0, None, True),
                   ("sticky and world-writable, root's (as /tmp)", 0o1777, 0, None, True),
                   ("owned by another user", 0o755, 65534, None, True),
                   ("world-writable, the event run by a user", 0o777, 65534, 65534, True),
                   ("sticky and world-writable, the event run by a user", 0o1777, 65534, 65534, True),
                   ("group-writable, the event run by a user", 0o775, 65534, 65534, False),
                   ("writable by its owner alone, the event run by that user", 0o755, 65534, 65534, False)]
        n = len(failures)
        for what, mode, owner, user, refused in folders:
            folder = os.path.join(root, "shared")
            shutil.rmtree(folder, ignore_errors=True)
            os.mkdir(folder)
            lay(folder)
            for name in os.listdir(folder):
                os.chown(os.path.join(folder, name), owner, owner)
            os.chown(folder, owner, owner)
            os.chmod(folder, mode)
            os.chmod(root, 0o755)
            before = snapshot(folder)
            code, out, err = run(tool, folder, DAY2, user=user)
            if refused:
                if code != 1 or err.count(b"\n") != 1 or folder.encode() not in err or snapshot(folder) != before:
                    failures.append(f"{what}: status {code}, stderr {err!r}, the folder {'un' if snapshot(folder) == before else ''}changed")
            elif code != 0 or err:
                failures.append(f"{what}: status {code}, stderr {err!r}")
        # Only the folder of the log, or of the rollover file, writable by
        # another than root, the list's own folder root's alone.
        for which, line in (("the log's", b"logs/rollover.log"), ("the rollover file's", b"logs/rollover.dat")):
            for what, mode, owner in (("group-writable", 0o775, 0), ("owned by another user", 0o755, 65534)):
                folder = os.path.join(root, "shared")
                shutil.rmtree(folder, ignore_errors=True)
                os.mkdir(folder, 0o755)
                job = JOB.replace(b"rollover.log" if "log" in which else b"rollover.dat", line)
                lay(folder, job)
                logs = os.path.join(folder, "logs")
                os.mkdir(logs)
                os.chown(logs, owner, owner)
                os.chmod(logs, mode)
                before = snapshot(folder), snapshot(logs)
                code, out, err = run(tool, folder, DAY2)
                if code != 1 or err.count(b"\n") != 1 or b"the folder logs can be written by" not in err or (
                        snapshot(folder), snapshot(logs)) != before:
                    failures.append(f"only {which} folder {what}: status {code}, stderr {err!r}")
        print(f"record_links: folders that others can write: {'ok' if len(failures) == n else 'FAILED'}")

        # A list of another user and group, with a set-group-ID or sticky
        # bit: the new list that takes its place keeps its owner, group and
        # mode bits; a chmod that fails is a failed event, the list as it was.
        # A chown clears the set-ID bits of an executable file (6754), so the
        # mode must come after the owner; one of mode 644, the new list's own,
        # still needs its owner and group.
        n = len(failures)
        for mode in (0o2644, 0o1644, 0o6754, 0o644):
            for fail in (False, True):
                folder = os.path.join(root, "owned")
                shutil.rmtree(folder, ignore_errors=True)
                os.mkdir(folder, 0o755)
                lay(folder)
                data = os.path.join(folder, "list.txt")
                os.chown(data, 65534, 65533)
                os.chmod(data, mode)
                if fail and not shutil.which("strace"):
                    print("record_links: strace is missing: the case of a failed chmod is left out")
                    continue
                code, out, err = run(tool, folder, DAY1, strace=["-e", "inject=chmod,fchmodat:error=EPERM"] if fail else None)
                st = os.lstat(data)
                with open(data, "rb") as f:
                    got = f.read()
                kept = (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (65534, 65533, mode)
                if not fail and (code, err, got, kept) != (0, b"", LIST + b"carol in\r\n", True):
                    failures.append(f"a list of another user, mode {mode:o}: status {code}, stderr {err!r}, "
                                    f"{st.st_uid}:{st.st_gid} {stat.S_IMODE(st.st_mode):o}, {got!r}")
                if fail and (code != 1 or not re.fullmatch(rb"rollover-record: can't give the new list \S+ the permissions of "
                                                           rb"\S+: Operation not permitted; [^\n]+\n", err)
                             or got != LIST or not kept or os.path.exists(os.path.join(folder, "list.new"))):
                    failures.append(f"a list of another user, mode {mode:o}, chmod failing: status {code}, stderr {err!r}, "
                                    f"the list {got!r}, {st.st_uid}:{st.st_gid} {stat.S_IMODE(st.st_mode):o}")
        print(f"record_links: a list of another user and group, set-ID bits: {'ok' if len(failures) == n else 'FAILED'}")

        # A job file that others can change, as root: it says where root
        # writes. Refused with nothing touched; root's own 0644 one is used.
        jobs = [("mode 666", 0o666, 0, True), ("mode 664", 0o664, 0, True), ("another user's", 0o644, 65534, True),
                ("root's, mode 644", 0o644, 0, False)]
        n = len(failures)
        for what, mode, owner, refused in jobs:
            folder = os.path.join(root, "jobs")
            shutil.rmtree(folder, ignore_errors=True)
            os.mkdir(folder, 0o755)
            lay(folder)
            os.chown(os.path.join(folder, "job.txt"), owner, owner)
            os.chmod(os.path.join(folder, "job.txt"), mode)
            before = snapshot(folder)
            code, out, err = run(tool, folder, DAY2)
            if refused:
                if code != 1 or err.count(b"\n") != 1 or b"the job file " not in err or snapshot(folder) != before:
                    failures.append(f"a job file {what}: status {code}, stderr {err!r}")
            elif code != 0 or err:
                failures.append(f"a job file {what}: status {code}, stderr {err!r}")
        print(f"record_links: job files that others can change, as root: {'ok' if len(failures) == n else 'FAILED'}")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
