#!/usr/bin/env python3
"""rollover-record end to end, started as a scheduler starts it: from another
folder, with a bare environment (env -i, TZ and the test clock only), in a
fresh folder per case. Each case compares the exact bytes, permission bits
and kinds of every name in the folder afterwards with what it expects (the
files only read unchanged, nothing else there), that the folder it was
started from stays empty, its exit status, and its stderr: empty when the
event is recorded, one line naming the cause when it is not.

    record_test.py ROLLOVER_RECORD_WITH_TEST_CLOCK ROLLOVER_WITH_TEST_CLOCK
"""
import calendar
import fcntl
import os
import pty
import re
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

RECORD = os.path.abspath(sys.argv[1])
ROLLOVER = os.path.abspath(sys.argv[2])
ENV = shutil.which("env")
STRACE = shutil.which("strace")
# A sanitized build: LeakSanitizer can't run under ptrace, so not under strace.
NO_LEAK_CHECK = "ASAN_OPTIONS=detect_leaks=0"
os.umask(0o022)  # the modes of the files the runs create
TOP = os.path.realpath(tempfile.mkdtemp(prefix="record_test."))
FAILED = []


# --- What a folder holds --------------------------------------------------

def F(data, mode=0o644):
    return ("file", data if isinstance(data, bytes) else data.encode(), mode)


def L(target):
    return ("link", target)


DIR = ("dir", 0o755)
FIFO = ("fifo",)
GONE = None  # in a change: the name is no longer there


def snapshot(root):
    """Every name under ROOT, links not followed."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                out[rel] = L(os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                out[rel] = ("dir", stat.S_IMODE(st.st_mode))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    out[rel] = ("file", f.read(), stat.S_IMODE(st.st_mode))
            elif stat.S_ISFIFO(st.st_mode):
                out[rel] = FIFO
            else:
                out[rel] = ("other", stat.S_IFMT(st.st_mode))
    return out


def lay(root, files):
    """Makes FILES ({relative path: F/L/DIR/FIFO}) under ROOT."""
    for rel, what in sorted(files.items()):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if what[0] == "file":
            with open(path, "wb") as f:
                f.write(what[1])
            os.chmod(path, what[2])
        elif what[0] == "link":
            os.symlink(what[1], path)
        elif what[0] == "dir":
            os.makedirs(path, exist_ok=True)
        elif what[0] == "fifo":
            os.mkfifo(path)


def applied(before, changes):
    after = dict(before)
    for rel, what in changes.items():
        if what is GONE:
            after.pop(rel, None)
        else:
            after[rel] = what
    return after


def differences(want, got):
    out = []
    for rel in sorted(set(want) | set(got)):
        if rel not in got:
            out.append("missing %s: want %r" % (rel, want[rel]))
        elif rel not in want:
            out.append("unexpected %s: %r" % (rel, got[rel]))
        elif want[rel] != got[rel]:
            out.append("%s: want %r, got %r" % (rel, want[rel], got[rel]))
    return out


# --- The job and its files -------------------------------------------------

def crlf(*lines):
    return b"".join((l if isinstance(l, bytes) else l.encode()) + b"\r\n" for l in lines)


def job(name="job", text="job: text", data="list.txt", new="list.new", rol="rollover.dat", log="rollover.log"):
    return F(crlf(name, text, data, new, rol, log))


def stamp(y, m, d):
    return (y - 1900) * 1000 + time.strptime("%04d-%02d-%02d" % (y, m, d), "%Y-%m-%d").tm_yday - 1


def rol(y, m, d):
    return F(struct.pack("<i", stamp(y, m, d)))


def at(y, m, d, hour=12, minute=0):
    """Seconds since 1970 of that UTC time, for the test clock."""
    return calendar.timegm((y, m, d, hour, minute, 0))


def log(name, today, before, rolled):
    third = "Previous: %d" % stamp(*before) if before else "File not found:rollover.dat"
    return F(crlf(name, "Current:  %d" % stamp(*today), third, "Date Rollover" if rolled else "No Date Rollover"))


# Few enough that an event which kept a descriptor for each try at a busy
# lock would run out within a second of waiting.
FEW_DESCRIPTORS = {resource.RLIMIT_NOFILE: 64}
LOCKS = {"." + n + ".lock": F(b"") for n in ("list.txt", "list.new", "rollover.dat", "rollover.log")}
# What an event leaves besides: the locks, and the name of the list whose
# day the rollover file keeps.
OWNER = {".rollover.dat.owner": F(crlf("list list.txt"))}
LEFT = dict(LOCKS, **OWNER)
DEC23, DEC24 = (2026, 12, 23), (2026, 12, 24)
# The usual folder: a list of the 23rd, its stamp stored.
BASE = {"job.txt": job(), "list.txt": F(crlf("alice: out", "bob: in")), "rollover.dat": rol(*DEC23)}


def limited(limits):
    """A preexec_fn that sets the resource LIMITS ({RLIMIT_*: value}), or None."""
    if not limits:
        return None

    def apply():
        for which, value in limits.items():
            resource.setrlimit(which, (value, value))
    return apply


def drained(reader):
    """What a pty's other end wrote, read until it is quiet or closed; the
    reader is closed."""
    said = b""
    while select.select([reader], [], [], 0.5)[0]:
        try:
            chunk = os.read(reader, 4096)
        except OSError:  # the terminal's other end closed
            break
        if not chunk:
            break
        said += chunk
    os.close(reader)
    return said


def run(program, args, clock, cwd, limits=None, strace=None):
    """STRACE: strace's options, to run it under strace."""
    command = [ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % clock, program] + args
    if strace is not None:
        command = [STRACE, "-f", "-qq", *strace, "--"] + command[:2] + [NO_LEAK_CHECK] + command[2:]
    p = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                       preexec_fn=limited(limits))
    return p.returncode, p.stdout, p.stderr


# --- The runner ------------------------------------------------------------

class Case:
    def __init__(self, group, title):
        self.title = "%s: %s" % (group, title)
        self.root = tempfile.mkdtemp(prefix=re.sub(r"\W+", "-", group) + ".", dir=TOP)
        self.dir = os.path.join(self.root, "d")
        self.away = os.path.join(self.root, "away")  # where the event is started
        os.mkdir(self.dir)
        os.mkdir(self.away)
        self.problems = []

    def path(self, rel):
        return os.path.join(self.dir, rel)

    def check(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok

    def record(self, args, clock, limits=None, strace=None):
        """Runs the recorder from the starting folder; "job.txt" (or
        "job-b.txt", a second job's) in ARGS names the case's job file by its
        absolute path."""
        args = [self.path(a) if a in ("job.txt", "job-b.txt") else a for a in args]
        return run(RECORD, args, clock, self.away, limits, strace)

    def expect_folder(self, want, root=None):
        for d in differences(want, snapshot(root or self.dir)):
            self.problems.append(d)

    def expect_run(self, result, status, err=None):
        """ERR: None for a recorded event (stderr empty), else a pattern
        that the one line on stderr must hold."""
        rc, out, errbytes = result
        self.check(rc == status, "exit status %d, want %d" % (rc, status))
        self.check(out == b"", "stdout %r" % out)
        if err is None:
            self.check(errbytes == b"", "stderr %r" % errbytes)
        else:
            lines = errbytes.decode(errors="replace").splitlines()
            self.check(len(lines) == 1 and errbytes.endswith(b"\n") and re.search(err, lines[0]),
                       "stderr %r, want one line matching %r" % (errbytes, err))
        if os.listdir(self.away):
            self.problems.append("the starting folder holds %s" % os.listdir(self.away))

    def done(self):
        if self.problems:
            FAILED.append(self.title)
            print("FAIL %s (folder kept: %s)" % (self.title, self.root))
            for p in self.problems:
                print("    " + p)
        else:
            shutil.rmtree(self.root)
        return not self.problems


def group(name, cases):
    ok = sum(1 for passed in cases if passed)
    print("%s: %d of %d cases passed" % (name, ok, len(cases)), flush=True)


def event_case(group_name, title, files, args, clock, status, changes, err=None, setup=None, limits=None, strace=None):
    """One event on FILES: the folder afterwards is FILES with CHANGES.
    LIMITS: resource limits for the recorder; STRACE: strace's options, to
    run it under strace."""
    c = Case(group_name, title)
    lay(c.dir, files)
    if setup:
        setup(c)
    before = snapshot(c.dir)
    c.expect_run(c.record(args, clock, limits, strace), status, err)
    c.expect_folder(applied(before, changes))
    return c.done()


def refusal_case(group_name, title, files, args, err, clock=None, setup=None):
    """The event is refused: status 1, one line on stderr, and nothing of the
    folder changed, no lock made."""
    return event_case(group_name, title, files, args, clock or at(*DEC24), 1, {}, err, setup)


# --- A sequence of days, against rollover's own run -------------------------

def sequence():
    """One folder through the days: each event's list, stamp and log are
    what rollover gives for the same job on a copy of the folder; the list
    of a finished day is kept under that day's date."""
    steps = [
        # time, name, text, options, rollover's status, the list afterwards, kept
        # now; the recorder exits with that status under --status, else 0
        ((2026, 12, 23, 8, 0), "alice", "alice: at lunch", ["--status"], 99, ["alice: at lunch"], {}),
        ((2026, 12, 23, 12, 0), "bob", "bob: out", [], 99, ["alice: at lunch", "bob: out"], {}),
        ((2026, 12, 23, 23, 59), "alice", "alice: back", ["--status"], 99, ["bob: out", "alice: back"], {}),
        ((2026, 12, 24, 0, 0), "bob", "bob: in", ["--status"], 98, ["bob: in"],
         {"list.txt.2026-12-23": ["bob: out", "alice: back"]}),
        ((2026, 12, 24, 9, 0), "carol", "carol: night shift", ["--status"], 99, ["bob: in", "carol: night shift"], {}),
        ((2026, 12, 31, 9, 0), "alice", "alice: off", [], 98, ["alice: off"],
         {"list.txt.2026-12-24": ["bob: in", "carol: night shift"]}),
        ((2027, 1, 1, 9, 0), "bob", "bob: new year", ["--status"], 98, ["bob: new year"],
         {"list.txt.2026-12-31": ["alice: off"]}),
        ((2028, 2, 29, 9, 0), "carol", "carol: leap day", [], 98, ["carol: leap day"],
         {"list.txt.2027-01-01": ["bob: new year"]}),
        ((2028, 3, 1, 9, 0), "alice", "alice: march", ["--status"], 98, ["alice: march"],
         {"list.txt.2028-02-29": ["carol: leap day"]}),
    ]
    c = Case("days", "a sequence of events")
    lay(c.dir, {"job.txt": job()})
    for n, (when, name, text, options, status, lines, kept) in enumerate(steps):
        clock = at(*when)
        before = snapshot(c.dir)
        # rollover on a copy, with the same job
        copy = os.path.join(c.root, "rollover-%d" % n)
        shutil.copytree(c.dir, copy, symlinks=True)
        lay(copy, {"rjob.txt": job(name, text)})
        want_status, _, _ = run(ROLLOVER, ["rjob.txt"], clock, copy)
        by_rollover = snapshot(copy)
        c.check(by_rollover["list.new"][1] == crlf(*lines), "step %d: rollover's list %r, the table's %r" %
                (n, by_rollover["list.new"][1], crlf(*lines)))
        c.check(want_status == status, "step %d: rollover exits %d" % (n, want_status))

        result = c.record(options + ["job.txt", name, text], clock)
        c.check(result[0] == (want_status if options else 0), "step %d: status %d" % (n, result[0]))
        c.check(result[1:] == (b"", b""), "step %d: output %r" % (n, result[1:]))
        mode = before["list.txt"][2] if "list.txt" in before else 0o644
        changes = dict(LEFT)
        changes["list.txt"] = F(by_rollover["list.new"][1], mode)
        changes["rollover.dat"] = by_rollover["rollover.dat"]
        changes["rollover.log"] = by_rollover["rollover.log"]
        for kept_name, kept_lines in kept.items():
            changes[kept_name] = F(crlf(*kept_lines), mode)
            c.check(before["list.txt"][1] == crlf(*kept_lines), "step %d: the table's kept list" % n)
        c.expect_folder(applied(before, changes))
        shutil.rmtree(copy)
    group("days", [c.done()])


# --- The kept list's name ---------------------------------------------------

def kept_names():
    g = "kept name"
    eve = ["job.txt", "eve", "eve: in"]
    new_day = {"list.txt": F(crlf("eve: in")), "rollover.dat": rol(*DEC24), "rollover.log": log("eve", DEC24, DEC23, True)}
    new_day.update(LEFT)
    old = BASE["list.txt"]

    def edited(c):
        with open(c.path("list.txt"), "wb") as f:
            f.write(crlf("alice: out", "edited by hand"))
        t = at(2027, 3, 1)  # the file's time says another day
        os.utime(c.path("list.txt"), (t, t))

    rows = [
        ("the day of the stamp replaced, not of the list's time, after a hand edit", BASE, {}, edited,
         {"list.txt.2026-12-23": F(crlf("alice: out", "edited by hand"))}),
        ("a taken name: a file", BASE, {"list.txt.2026-12-23": F("someone's\r\n")}, None,
         {"list.txt.2026-12-23.2": old}),
        ("a taken name: a link that leads nowhere", BASE, {"list.txt.2026-12-23": L("nowhere")}, None,
         {"list.txt.2026-12-23.2": old}),
        ("a taken name: a folder", BASE, {"list.txt.2026-12-23": DIR}, None, {"list.txt.2026-12-23.2": old}),
        ("a taken name: a link to itself", BASE, {"list.txt.2026-12-23": L("list.txt.2026-12-23")}, None,
         {"list.txt.2026-12-23.2": old}),
        ("two taken names", BASE, {"list.txt.2026-12-23": F("one\r\n"), "list.txt.2026-12-23.2": F("two\r\n")}, None,
         {"list.txt.2026-12-23.3": old}),
    ]
    results = []
    for title, files, more, setup, kept in rows:
        changes = dict(new_day)
        changes.update(kept)
        results.append(event_case(g, title, dict(files, **more), eve, at(*DEC24), 0, changes, setup=setup))

    # The clock set back: no rollover, nothing kept, the stamp as it was.
    back = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                          "rollover.log": log("eve", (2026, 12, 22), DEC23, False)})
    # Recorded, and it says why no later day will roll over until the 23rd.
    results.append(event_case(g, "the clock set back a day", BASE, eve, at(2026, 12, 22), 0, back,
                              err=r"^rollover-record: the event is recorded, but the rollover file rollover\.dat holds the stamp "
                                  r"126356 \(2026-12-23\), later than today's 126355 \(2026-12-22\).*remove rollover\.dat"))
    # A stamp that names no day (day 400 of 2026).
    odd = dict(BASE, **{"rollover.dat": F(struct.pack("<i", 126400))})
    changes = dict(new_day, **{"list.txt.stamp-126400": old, "rollover.dat": rol(2027, 1, 1),
                               "rollover.log": F(crlf("eve", "Current:  127000", "Previous: 126400", "Date Rollover"))})
    results.append(event_case(g, "a stamp that names no day", odd, eve, at(2027, 1, 1), 0, changes))
    # No list yet on a new day: nothing to keep.
    results.append(event_case(g, "a new day without a list", {"job.txt": job(), "rollover.dat": rol(*DEC23)}, eve,
                              at(*DEC24), 0, new_day))
    group(g, results)


# --- --keep -----------------------------------------------------------------

def keep():
    g = "--keep"
    dated = ["list.txt.2026-12-20", "list.txt.2026-12-21", "list.txt.2026-12-21.2", "list.txt.2026-12-22"]
    files = dict(BASE)
    for n in dated:
        files[n] = F(n + "\r\n")
    others = {
        "other.txt.2026-12-01": F("another list's\r\n"),
        "list.txt.2026-13-01": F("no such month\r\n"),
        "list.txt.2026-02-29": F("no such day\r\n"),
        "list.txt.2026-12-24.bak": F("a backup\r\n"),
        "list.txt.2026-12-24.1": F("no number 1\r\n"),
        "list.txt.2026-12-17.02": F("a number with a 0\r\n"),
        "list.txt.02026-12-16": F("a year with a 0\r\n"),
        "list.txt.stamp-126400": F("no day\r\n"),
        "list.txtx2026-12-14": F("no dot after the list's name\r\n"),
        "list.txt.2026-12-19": L("list.txt.2026-12-20"),
        "list.txt.2026-12-18": DIR,
        "sub/list.txt.2026-12-15": F("another folder\r\n"),
    }
    files.update(others)
    new_day = dict(LEFT, **{"list.txt": F(crlf("eve: in")), "rollover.dat": rol(*DEC24),
                             "rollover.log": log("eve", DEC24, DEC23, True),
                             "list.txt.2026-12-23": BASE["list.txt"]})
    rows = [
        ("without --keep nothing is removed", [], []),
        ("--keep 10 removes none of five", ["--keep", "10"], []),
        ("--keep 5 removes none of five", ["--keep", "5"], []),
        ("--keep 3 removes the two oldest, by day then number", ["--keep", "3"], dated[:2]),
        ("--keep=2", ["--keep=2"], dated[:3]),
        ("--keep 0 removes every dated kept list but the one it kept", ["--keep", "0"], dated),
        ("--keep 1 keeps only the one it kept", ["--keep", "1"], dated),
    ]
    results = []
    for title, options, removed in rows:
        changes = dict(new_day)
        for n in removed:
            changes[n] = GONE
        results.append(event_case(g, title, files, options + ["job.txt", "eve", "eve: in"], at(*DEC24), 0, changes))

    # The event's own rollover file and log named like kept lists of the
    # list are not kept lists: --keep 0 leaves them.
    own = dict(BASE, **{"job.txt": job(rol="list.txt.2026-12-01", log="list.txt.2026-12-02"), "list.txt.2026-12-01": rol(*DEC23)})
    del own["rollover.dat"]
    own_locks = {n: F(b"") for n in (".list.txt.lock", ".list.new.lock", ".list.txt.2026-12-01.lock", ".list.txt.2026-12-02.lock")}
    results.append(event_case(g, "--keep 0 leaves the rollover file and the log named like kept lists", own,
                              ["--keep", "0", "job.txt", "eve", "eve: in"], at(*DEC24), 0,
                              dict(own_locks, **{"list.txt": F(crlf("eve: in")), "list.txt.2026-12-01": rol(*DEC24),
                                                 ".list.txt.2026-12-01.owner": OWNER[".rollover.dat.owner"],
                                                 "list.txt.2026-12-02": log("eve", DEC24, DEC23, True),
                                                 "list.txt.2026-12-23": BASE["list.txt"]})))

    # More kept lists than one listing gathers to remove (4,096): the oldest
    # go in two rounds, in one event, and the newest stay.
    many = dict(BASE)
    names = []
    for i in range(4100):
        day = time.gmtime(at(2026, 12, 22) - i * 86400)
        names.append("list.txt.%04d-%02d-%02d" % (day.tm_year, day.tm_mon, day.tm_mday))
        many[names[-1]] = F(b"")
    changes = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in")), "rollover.log": log("eve", DEC23, DEC23, False)},
                   **{n: GONE for n in names[2:]})
    results.append(event_case(g, "--keep 2 over 4,100 kept lists", many, ["--keep", "2", "job.txt", "eve", "eve: in"],
                              at(2026, 12, 23, 18), 0, changes))

    # A stamp set back by hand (as the README shows) names the kept list
    # after a day older than every other: it is still the one this event
    # kept, and --keep counts it as the newest. On the same day it is one of
    # the others.
    back = dict(files, **{"rollover.dat": F(struct.pack("<i", 95060))})
    changes = dict(new_day, **{"list.txt.1995-03-02": BASE["list.txt"], "rollover.log": F(crlf(
        "eve", "Current:  126357", "Previous: 95060", "Date Rollover"))})
    del changes["list.txt.2026-12-23"]
    changes.update({n: GONE for n in dated[:3]})
    results.append(event_case(g, "--keep 2 after a stamp set back keeps the list it kept", back,
                              ["--keep", "2", "job.txt", "eve", "eve: in"], at(*DEC24), 0, changes))
    same_day = dict(files, **{"list.txt.1995-03-02": F("an old one\r\n")})
    changes = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in")), "rollover.log": log("eve", DEC23, DEC23, False),
                             "list.txt.1995-03-02": GONE, "list.txt.2026-12-20": GONE})
    results.append(event_case(g, "--keep 3 on the same day removes the oldest by name", same_day,
                              ["--keep", "3", "job.txt", "eve", "eve: in"], at(2026, 12, 23, 18), 0, changes))

    # A kept list that can't be removed (immutable, even for root): the event
    # is recorded all the same, and the message says so.
    c = Case(g, "a kept list that can't be removed")
    lay(c.dir, files)
    oldest = c.path(dated[0])
    if subprocess.run(["chattr", "+i", oldest], capture_output=True).returncode == 0:
        before = snapshot(c.dir)
        result = c.record(["--keep", "1", "job.txt", "eve", "eve: in"], at(*DEC24))
        subprocess.run(["chattr", "-i", oldest], check=True)
        c.expect_run(result, 1, r"the event is recorded, but the old kept list .*/%s can't be removed: "
                                r"Operation not permitted; the next event with --keep removes them" % re.escape(dated[0]))
        c.expect_folder(applied(before, new_day))
        results.append(c.done())
    else:
        print("--keep: chattr +i fails here: the case of a kept list that can't be removed is left out")
        shutil.rmtree(c.root)

    group(g, results)

    # The first event, whose move over an immutable list fails: the stamp
    # its run stored goes too, so that the next event is a first one again.
    g = "a failed move"
    results = []
    c = Case(g, "a first event whose move fails stores no stamp")
    first = dict(BASE)
    del first["rollover.dat"]
    lay(c.dir, first)
    if subprocess.run(["chattr", "+i", c.path("list.txt")], capture_output=True).returncode == 0:
        before = snapshot(c.dir)
        result = c.record(["job.txt", "eve", "eve: in"], at(*DEC24))
        subprocess.run(["chattr", "-i", c.path("list.txt")], check=True)
        c.expect_run(result, 1, r"can't move the new list list\.new over .*: Operation not permitted; the event is not recorded")
        c.expect_folder(applied(before, dict(LEFT, **{"rollover.log": log("eve", DEC24, None, False)})))
        results.append(c.done())
    else:
        print("a failed move: chattr +i fails here: the case is left out")
        shutil.rmtree(c.root)
    group(g, results)


# --- Refusals ---------------------------------------------------------------

def refusals():
    g = "refusals"
    results = []
    name_text = [
        ("an empty NAME", "", "t", r"NAME is empty"),
        ("a NAME with a CR", "a\rb", "t", r"NAME holds a line end"),
        ("a NAME with an LF", "a\nb", "t", r"NAME holds a line end"),
        ("a NAME with a SUB", "a\x1ab", "t", r"NAME holds a SUB"),
        ("a NAME of 256 bytes", "n" * 256, "t", r"NAME is 256 bytes long"),
        ("a NAME that starts with a UTF-8 mark", "\ufeffbob", "t", r"NAME starts with a UTF-8 byte-order mark"),
        ("a TEXT with a CR", "n", "a\rb", r"TEXT holds a line end"),
        ("a TEXT with an LF", "n", "a\nb", r"TEXT holds a line end"),
        ("a TEXT with a SUB", "n", "a\x1ab", r"TEXT holds a SUB"),
        ("a TEXT of 256 bytes", "n", "t" * 256, r"TEXT is 256 bytes long"),
    ]
    for title, name, text, err in name_text:
        results.append(refusal_case(g, title, BASE, ["job.txt", name, text], err))

    def with_job(**lines):
        return dict(BASE, **{"job.txt": job(**lines)})

    jobs = [
        ("an empty NAME in line 1", with_job(name=""), r"NAME is empty"),
        ("a NAME in line 1 that starts with a UTF-8 mark", {"job.txt": F(b"\xef\xbb\xbf" + job(name="\ufeffbob")[1])},
         r"UTF-8 byte-order mark"),
        ("an empty line 3", with_job(data=""), r"line 3 names no data file"),
        ("an empty line 4", with_job(new=""), r"line 4 names no new-list file"),
        ("an empty line 5", with_job(rol=""), r"line 5 names no rollover file"),
        ("an empty line 6", with_job(log=""), r"line 6 names no log file"),
        ("a blank at the start of line 3", with_job(data=" list.txt"), r"line 3.*starts or ends with a blank"),
        ("a blank at the end of line 4", with_job(new="list.new "), r"line 4.*starts or ends with a blank"),
        ("a tab at the start of line 5", with_job(rol="\trollover.dat"), r"line 5.*starts or ends with a blank"),
        ("a blank at the end of line 6", with_job(log="rollover.log "), r"line 6.*starts or ends with a blank"),
        ("a Windows path C:\\x", with_job(data="C:\\x"), r"line 3.*Windows path"),
        ("a Windows path C:x, a drive's working folder", with_job(rol="C:x"), r"line 5.*Windows path"),
        ("a Windows path a\\b", with_job(log="a\\b"), r"line 6.*Windows path"),
        ("the data file's folder missing", with_job(data="missing/list.txt"), r"data file's folder missing doesn't exist"),
        ("the new list's folder missing", with_job(new="missing/list.new"), r"new list's folder .*missing doesn't exist"),
        ("the data file a folder", dict(BASE, **{"list.txt": DIR}), r"data file list\.txt is a folder"),
        ("the data file a FIFO", dict(BASE, **{"list.txt": FIFO}), r"data file list\.txt is not a plain file"),
        ("the data file a device", with_job(data="/dev/null"), r"data file /dev/null is not a plain file"),
        ("the data file a link that leads nowhere", dict(BASE, **{"list.txt": L("nowhere")}), r"link that leads nowhere"),
        ("the new list a folder", dict(BASE, **{"list.new": DIR}), r"new list list\.new is a folder"),
        ("the new list a FIFO", dict(BASE, **{"list.new": FIFO}), r"new list list\.new is not a plain file"),
        ("the new list a device", with_job(new="/dev/null"), r"new list /dev/null is not a plain file"),
        ("the new list a link", dict(BASE, **{"list.new": L("elsewhere.txt")}), r"new list list\.new is a link"),
        ("the new list a link to a file", dict(BASE, **{"list.new": L("elsewhere.txt"), "elsewhere.txt": F("x\r\n")}),
         r"new list list\.new is a link"),
        ("a line of 256 bytes in the job file", with_job(log="l" * 256), r"can't read the job file"),
        ("the job file missing", {"list.txt": BASE["list.txt"]}, r"can't read the job file"),
    ]
    for title, files, err in jobs:
        results.append(refusal_case(g, title, files, ["job.txt", "n", "t"] if "line 1" not in title else ["job.txt"], err))

    # Any two of the event's files one file, however spelt.
    paths = {"data": "list.txt", "new": "list.new", "rol": "rollover.dat", "log": "rollover.log"}
    own = {"D.lock": ".list.txt.lock", "N.lock": ".list.new.lock", "R.lock": ".rollover.dat.lock",
           "L.lock": ".rollover.log.lock", "D.note": ".list.txt.note", "job": "job.txt",
           "N.note": ".list.new.note", "R.owner": ".rollover.dat.owner",
           # the old scripts' notes, which an event reads and removes
           "D.ran": "list.txt.ran", "D.pending": "list.txt.pending", "D.pending.new": "list.txt.pending.new",
           # the locks and the note of earlier versions, which an event takes, heals and removes
           "old D.lock": "list.txt.lock", "old N.lock": "list.new.lock", "old R.lock": "rollover.dat.lock",
           "old L.lock": "rollover.log.lock", "old D.note": "list.txt.note"}
    pairs = [(a, b) for i, a in enumerate(paths) for b in list(paths)[i + 1:]]
    pairs += [(a, b) for a in paths for b in own if not own[b].lstrip(".").startswith(paths[a] + ".")]
    for a, b in pairs:
        spelt = dict(paths)
        target = paths[b] if b in paths else own[b]
        spelt[a] = "sub/../" + target
        files = dict(BASE, **{"job.txt": job(**spelt), "sub": DIR})
        results.append(refusal_case(g, "the %s named as the %s" % (a, b), files, ["job.txt", "n", "t"], r"is also the"))

    # A folder that the log or the rollover file needs is missing: refused
    # before any lock is made.
    for line, what, path in (("log", "log file", "missing/rollover.log"), ("rol", "rollover file", "missing/rollover.dat")):
        results.append(refusal_case(g, "the folder of the %s missing" % line, with_job(**{line: path}), ["job.txt", "n", "t"],
                                    r"the %s's folder missing doesn't exist" % what))

    # The run itself fails: its log's last line is the cause, the new list
    # is removed, the list and the stamp are as they were.
    results.append(refusal_case(g, "a rollover file that can't be read (a folder)", dict(BASE, **{"rollover.dat": DIR}),
                                ["job.txt", "n", "t"], r"the rollover file rollover\.dat is a folder; nothing was changed"))

    # The new list on another file system, where no rename is one step.
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.stat(shm).st_dev != os.stat(TOP).st_dev:
        other = tempfile.mkdtemp(prefix="record_test.", dir=shm)
        try:
            files = dict(BASE, **{"job.txt": job(new=os.path.join(other, "list.new"))})
            results.append(refusal_case(g, "the new list on another file system", files, ["job.txt", "n", "t"],
                                        r"on another file system"))
            if os.listdir(other):
                print("FAIL refusals: the new list on another file system: %s holds %s" % (other, os.listdir(other)))
                FAILED.append("the new list on another file system")
        finally:
            shutil.rmtree(other)
    else:
        print("refusals: /dev/shm is on the temporary folder's file system: the case of another file system is left out")

    # The command line.
    usage = r"^usage: rollover-record \[--keep N\]"
    options = [
        ("--keep -1", ["--keep", "-1", "job.txt"], r"--keep takes a number from 0 up, not '-1'"),
        ("--keep x", ["--keep", "x", "job.txt"], r"--keep takes a number from 0 up, not 'x'"),
        ("--wait without its number", ["--wait"], r"--wait takes a number from 0 up, not ''"),
        ("--wait 1.5", ["--wait", "1.5", "job.txt"], r"--wait takes a number"),
        ("an unknown option", ["--frob", "job.txt"], r"unknown option '--frob'"),
        ("two arguments", ["job.txt", "n"], r"give both NAME and TEXT, or neither"),
        ("four arguments", ["job.txt", "n", "t", "u"], r"too many arguments"),
        ("no argument", [], r"no job file given"),
    ]
    for title, args, err in options:
        c = Case(g, title)
        lay(c.dir, BASE)
        before = snapshot(c.dir)
        rc, out, errbytes = c.record(args, at(*DEC24))
        lines = errbytes.decode().splitlines()
        c.check(rc == 1 and out == b"", "status %d, stdout %r" % (rc, out))
        c.check(len(lines) == 2 and re.search(err, lines[0]) and re.search(usage, lines[1]),
                "stderr %r: want the cause, then the usage" % errbytes)
        c.check(not os.listdir(c.away), "the starting folder holds %s" % os.listdir(c.away))
        c.expect_folder(before)
        results.append(c.done())
    # An option after JOBFILE would be taken for the entry: refused in one
    # line that says where options go.
    misplaced = [
        ("--keep 3 after JOBFILE", ["job.txt", "--keep", "3"], "--keep"),
        ("--status after the NAME", ["job.txt", "n", "--status"], "--status"),
        ("--help after JOBFILE", ["job.txt", "--help", "t"], "--help"),
        ("--wait=5 after the TEXT", ["job.txt", "n", "t", "--wait=5"], "--wait=5"),
    ]
    for title, args, word in misplaced:
        err = (r"'%s' comes after JOBFILE.*put options before JOBFILE, or write -- before an entry that starts with '-'; "
               r"nothing was changed$" % re.escape(word))
        results.append(refusal_case(g, title, BASE, args, err))
    group(g, results)


# --- Accepted entries --------------------------------------------------------

def entries():
    """Entries arrive byte for byte, whatever they look like."""
    g = "entries"
    same_day = at(2026, 12, 23, 18)
    # title, NAME, TEXT, the words around JOBFILE: "--" before or after it
    # lets an entry start with "--"
    rows = [
        ("a NAME and a TEXT of 255 bytes", "n" * 255, "t" * 255, []),
        ("a TEXT that starts with -", "bob", "-5 degrees, bob: out", []),
        ("a TEXT that is --help, after -- and JOBFILE", "bob", "--help", ["--"]),
        ("a NAME that is --status, after JOBFILE and --", "--status", "--status done", ["job.txt", "--"]),
        ("a NAME that is --keep, after -- and JOBFILE", "--keep", "3", ["--"]),
        ("a TEXT that is --", "bob", "--", ["--"]),
        ("quotes, %, !, $, tabs, a backslash, blanks at both ends", "bob", " bob: 'a' \"b\" 100% !x $HOME\t\\ ", []),
        ("UTF-8", "bob", "bob: Übersicht 上海", []),
    ]
    results = []
    for title, name, text, before in rows:
        kept = [l for l in ("alice: out", "bob: in") if name not in l]
        changes = dict(LEFT, **{"list.txt": F(crlf(*kept, text)),
                                 "rollover.log": log(name, DEC23, DEC23, False)})
        args = (before if "job.txt" in before else before + ["job.txt"]) + [name, text]
        results.append(event_case(g, title, BASE, args, same_day, 0, changes))
    # Lines 1 and 2 of the job file when no entry is given.
    changes = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "job: text")),
                             "rollover.log": log("job", DEC23, DEC23, False)})
    results.append(event_case(g, "the entry of the job file", BASE, ["job.txt"], same_day, 0, changes))
    group(g, results)


# --- Paths --------------------------------------------------------------------

def paths():
    g = "paths"
    results = []
    decoys = {"list.txt": F("decoy\r\n"), "rollover.dat": rol(2000, 1, 1)}
    recorded = {"list.txt": F(crlf("eve: in")), "rollover.dat": rol(*DEC24), "rollover.log": log("eve", DEC24, DEC23, True),
                "list.txt.2026-12-23": BASE["list.txt"]}
    recorded.update(LEFT)

    def under(folder, files):
        return {folder + "/" + k: v for k, v in files.items()}

    # The job file in jobs/, started from away/ by its absolute path, and
    # from the case's folder (which holds decoys) by a relative one.
    c = Case(g, "relative paths from the job file's folder, started elsewhere")
    lay(c.dir, under("jobs", BASE))
    lay(c.away, decoys)
    before, away = snapshot(c.dir), snapshot(c.away)
    rc = run(RECORD, [c.path("jobs/job.txt"), "eve", "eve: in"], at(*DEC24), c.away)
    c.check(rc == (0, b"", b""), "result %r" % (rc,))
    c.expect_folder(applied(before, under("jobs", recorded)))
    c.expect_folder(away, c.away)
    results.append(c.done())

    c = Case(g, "relative paths from the job file's folder, the job file named relatively")
    lay(c.dir, dict(under("jobs", BASE), **decoys))
    before = snapshot(c.dir)
    rc = run(RECORD, ["jobs/job.txt", "eve", "eve: in"], at(*DEC24), c.dir)
    c.check(rc == (0, b"", b""), "result %r" % (rc,))
    c.expect_folder(applied(before, under("jobs", recorded)))
    results.append(c.done())

    # A log on /dev/null: no lock beside it, in /dev.
    lock_there = os.path.lexists("/dev/.null.lock")
    changes = dict(recorded, **{"rollover.log": GONE, ".rollover.log.lock": GONE})
    results.append(event_case(g, "the log /dev/null", dict(BASE, **{"job.txt": job(log="/dev/null")}),
                              ["job.txt", "eve", "eve: in"], at(*DEC24), 0, changes))
    if not lock_there and os.path.lexists("/dev/.null.lock"):
        print("FAIL paths: the log /dev/null: /dev/null.lock made")
        FAILED.append("the log /dev/null")

    # Paths that leave the job file's folder.
    files = {"jobs/job.txt": job(data="../data/list.txt", new="../new/list.new", rol="../state/rollover.dat",
                                 log="../state/rollover.log"),
             "data/list.txt": BASE["list.txt"], "state/rollover.dat": rol(*DEC23), "new": DIR}
    changes = {"data/list.txt": F(crlf("eve: in")), "data/list.txt.2026-12-23": BASE["list.txt"],
               "state/rollover.dat": rol(*DEC24),
               "state/rollover.log": F(crlf("eve", "Current:  126357", "Previous: 126356", "Date Rollover")),
               "data/.list.txt.lock": F(b""), "new/.list.new.lock": F(b""), "state/.rollover.dat.lock": F(b""),
               "state/.rollover.log.lock": F(b""), "state/.rollover.dat.owner": F(crlf("list ../data/list.txt"))}
    c = Case(g, "paths into other folders, the new list in one of its own")
    lay(c.dir, files)
    before = snapshot(c.dir)
    rc = run(RECORD, [c.path("jobs/job.txt"), "eve", "eve: in"], at(*DEC24), c.away)
    c.check(rc == (0, b"", b""), "result %r" % (rc,))
    c.expect_folder(applied(before, changes))
    results.append(c.done())

    # A linked list is replaced at its target; the link stays, the kept list
    # and the list's lock are beside the target.
    files = dict(BASE, **{"list.txt": L("shared/real.txt"), "shared/real.txt": BASE["list.txt"]})
    changes = dict(recorded, **{"list.txt.2026-12-23": GONE, ".list.txt.lock": GONE, "list.txt": L("shared/real.txt"),
                                "shared/real.txt": F(crlf("eve: in")), "shared/real.txt.2026-12-23": BASE["list.txt"],
                                "shared/.real.txt.lock": F(b""), ".rollover.dat.owner": F(crlf("list shared/real.txt"))})
    results.append(event_case(g, "a linked list, a new day", files, ["job.txt", "eve", "eve: in"], at(*DEC24), 0, changes))
    changes = dict(LEFT, **{".list.txt.lock": GONE, "shared/real.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                             "shared/.real.txt.lock": F(b""), "rollover.log": log("eve", DEC23, DEC23, False),
                             ".rollover.dat.owner": F(crlf("list shared/real.txt"))})
    results.append(event_case(g, "a linked list, the same day", files, ["job.txt", "eve", "eve: in"], at(2026, 12, 23, 18), 0,
                              changes))

    # The list's permission bits stay.
    for mode, when, title in ((0o640, DEC24, "a new day"), (0o600, DEC23, "the same day")):
        files = dict(BASE, **{"list.txt": F(BASE["list.txt"][1], mode)})
        if when == DEC24:
            changes = dict(recorded, **{"list.txt": F(crlf("eve: in"), mode), "list.txt.2026-12-23": files["list.txt"]})
        else:
            changes = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in"), mode),
                                     "rollover.log": log("eve", DEC23, DEC23, False)})
        results.append(event_case(g, "the list's mode %o, %s" % (mode, title), files, ["job.txt", "eve", "eve: in"],
                                  at(*when, 18), 0, changes))

    # Folders whose paths come near the system's limit (4096 bytes with its
    # NUL): the recorder keeps paths of any length the system takes side by
    # side, and one that its own names would make too long is refused.
    for short_by, title, status, err in (
            (200, "a folder 200 bytes short of the path limit, a new day", 0, None),
            (14, "a folder with no room for the recorder's names beside its list", 1,
             r"/job\.txt: can't tell where its files are \(a path too long, or one with a line end\); nothing was changed$")):
        c = Case(g, title)
        rel, want = "", 4096 - short_by - len(c.dir) - 1
        while len(rel) < want:
            rel += ("/" if rel else "") + "d" * min(250, want - len(rel) - (1 if rel else 0))
        lay(c.dir, under(rel, BASE))
        before = snapshot(c.dir)
        rc = run(RECORD, [c.path(rel + "/job.txt"), "eve", "eve: in"], at(*DEC24), c.away)
        c.expect_run(rc, status, err)
        c.expect_folder(applied(before, under(rel, recorded) if status == 0 else {}))
        results.append(c.done())
    group(g, results)


# --- The old scripts' notes ---------------------------------------------------

def heal():
    """D.pending (written before rollover ran) and D.ran (rollover had
    exited 98 or 99), each a copy of the rollover file as it was, left by a
    daily.sh cut off, with its new list there."""
    g = "old notes"
    dec24 = rol(*DEC24)
    day23 = BASE["list.txt"]
    rows = [
        # title, note, its bytes, stored stamp, new list, the list afterwards, kept
        ("D.ran, a stamp stored: the list of the note's day kept, the new list moved", "list.txt.ran", rol(*DEC23),
         dec24, crlf("carol: in"), ["carol: in", "eve: in"], {"list.txt.2026-12-23": day23}),
        ("D.ran, the same day: the new list moved", "list.txt.ran", dec24, dec24, crlf("alice: out", "carol: in"),
         ["alice: out", "carol: in", "eve: in"], {}),
        ("D.pending, a stamp stored: the list kept, the new list moved", "list.txt.pending", rol(*DEC23), dec24,
         crlf("carol: in"), ["carol: in", "eve: in"], {"list.txt.2026-12-23": day23}),
        ("D.pending, the stamp unchanged: the new list removed, nothing kept", "list.txt.pending", dec24, dec24,
         b"alice: out\r\ncarol: i", ["alice: out", "bob: in", "eve: in"], {}),
        ("D.ran, a stamp stored, the day's name taken", "list.txt.ran", rol(*DEC23), dec24, crlf("carol: in"),
         ["carol: in", "eve: in"], {"list.txt.2026-12-23.2": day23}),
        # A first event: the note copied a rollover file that wasn't there
        # or held no stamp, so there is no finished day to keep.
        ("D.pending empty, a stamp stored since: the new list moved, nothing kept", "list.txt.pending", F(b""), dec24,
         crlf("alice: out", "bob: in", "carol: in"), ["alice: out", "bob: in", "carol: in", "eve: in"], {}),
        ("D.pending of three bytes, a stamp stored since: the new list moved, nothing kept", "list.txt.pending",
         F(rol(*DEC23)[1][:3]), dec24, crlf("alice: out", "carol: in"), ["alice: out", "carol: in", "eve: in"], {}),
    ]
    results = []
    for title, note, was, stored, new, lines, kept in rows:
        files = dict(BASE, **{note: F(was[1]), "rollover.dat": stored, "list.new": F(new)})
        if "taken" in title:
            files["list.txt.2026-12-23"] = F("taken\r\n")
        changes = dict(LEFT, **{note: GONE, "list.new": GONE, "list.txt": F(crlf(*lines)),
                                 "rollover.log": log("eve", DEC24, DEC24, False)}, **kept)
        results.append(event_case(g, title, files, ["job.txt", "eve", "eve: in"], at(*DEC24, 18), 0, changes))
    # A rollover file longer than its stamp, and the note a copy of it: only
    # the first four bytes count.
    tail = bytes(range(100))
    files = dict(BASE, **{"list.txt.ran": F(rol(*DEC23)[1] + tail), "rollover.dat": F(dec24[1] + tail),
                          "list.new": F(crlf("carol: in"))})
    changes = dict(LEFT, **{"list.txt.ran": GONE, "list.new": GONE, "list.txt": F(crlf("carol: in", "eve: in")),
                             "list.txt.2026-12-23": day23, "rollover.log": log("eve", DEC24, DEC24, False)})
    results.append(event_case(g, "D.ran and the rollover file longer than a stamp", files, ["job.txt", "eve", "eve: in"],
                              at(*DEC24, 18), 0, changes))
    # Healed on a later day: the healed list is then the finished day's.
    files = dict(BASE, **{"list.txt.ran": rol(*DEC23), "rollover.dat": dec24, "list.new": F(crlf("carol: in"))})
    changes = dict(LEFT, **{"list.txt.ran": GONE, "list.new": GONE, "list.txt": F(crlf("eve: in")),
                             "list.txt.2026-12-23": day23, "list.txt.2026-12-24": F(crlf("carol: in")),
                             "rollover.dat": rol(2026, 12, 25), "rollover.log": log("eve", (2026, 12, 25), DEC24, True)})
    results.append(event_case(g, "D.ran healed on the next day: both days kept", files, ["job.txt", "eve", "eve: in"],
                              at(2026, 12, 25), 0, changes))
    # A note being written when daily.sh was cut off is removed.
    files = dict(BASE, **{"list.txt.pending.new": F(b"\x94")})
    changes = dict(LEFT, **{"list.txt.pending.new": GONE, "list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                             "rollover.log": log("eve", DEC23, DEC23, False)})
    results.append(event_case(g, "D.pending.new removed", files, ["job.txt", "eve", "eve: in"], at(2026, 12, 23, 18), 0,
                              changes))
    group(g, results)


# --- The lock -------------------------------------------------------------------

def locks():
    g = "lock"
    results = []
    same_day = at(2026, 12, 23, 18)
    recorded = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                              "rollover.log": log("eve", DEC23, DEC23, False)})

    # Held by another process: the event waits and goes on when the lock is
    # let go, though it may have no more than 64 descriptors open (a try at a
    # busy lock that kept its descriptor would run out of them). Where
    # someone watches (stderr a terminal) it says so once after two seconds;
    # a scheduler's stderr (a file) gets nothing, since the event was
    # recorded in the end.
    for terminal in (False, True):
        c = Case(g, "an event waits for the lock and goes on, stderr %s" % ("a terminal" if terminal else "a file"))
        lay(c.dir, BASE)
        before = snapshot(c.dir)
        holder = open(c.path(".list.txt.lock"), "wb")
        fcntl.flock(holder, fcntl.LOCK_EX)
        if terminal:
            reader, err = pty.openpty()
        else:
            reader, err = None, os.open(os.path.join(c.root, "stderr"), os.O_RDWR | os.O_CREAT, 0o600)
        # At most 64 descriptors: each try at the busy lock must close its own.
        p = subprocess.Popen([ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % same_day, RECORD, c.path("job.txt"), "eve",
                              "eve: in"], cwd=c.away, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                             preexec_fn=limited(FEW_DESCRIPTORS))
        os.close(err)
        time.sleep(3.5)
        c.check(p.poll() is None, "it ended while the lock was held")
        holder.close()
        out, _ = p.communicate(timeout=20)
        if terminal:
            said = drained(reader)
            want = rb"rollover-record: waiting for the lock %s, which another event holds\r?\n" % re.escape(
                c.path(".list.txt.lock").encode())
        else:
            with open(os.path.join(c.root, "stderr"), "rb") as f:
                said = f.read()
            os.remove(os.path.join(c.root, "stderr"))
            want = b""
        c.check(p.returncode == 0 and out == b"", "status %d, stdout %r" % (p.returncode, out))
        c.check(re.fullmatch(want, said), "stderr %r" % said)
        c.expect_folder(applied(before, recorded))
        results.append(c.done())

    # Links planted while the event waits for the lock: what was refused
    # before the wait is looked at again once the locks are held, and no
    # file is written through them.
    for planted, err in (("rollover.log", r"the log file rollover\.log is a symbolic link"),
                         ("list.new", r"the new list list\.new is a link")):
        c = Case(g, "a link planted at %s while the event waits" % planted)
        lay(c.dir, BASE)
        victim = os.path.join(c.root, "victim")
        with open(victim, "wb") as f:
            f.write(b"precious\n")
        holder = open(c.path(".list.txt.lock"), "wb")
        fcntl.flock(holder, fcntl.LOCK_EX)
        p = subprocess.Popen([ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % same_day, RECORD, c.path("job.txt"), "eve", "eve: in"],
                             cwd=c.away, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(1)
        os.symlink(victim, c.path(planted))
        before = snapshot(c.dir)
        holder.close()
        out, errbytes = p.communicate(timeout=20)
        c.expect_run((p.returncode, out, errbytes), 1, err)
        with open(victim, "rb") as f:
            c.check(f.read() == b"precious\n", "the victim was written")
        os.remove(victim)
        c.expect_folder(applied(before, {n: F(b"") for n in LOCKS}))
        results.append(c.done())

    # With --wait 1 it gives up after about a second (timed loosely), naming
    # the lock. The locks before it in the order of their paths are made by
    # then.
    for held, made in ((".list.txt.lock", [".list.new.lock"]),
                       (".rollover.log.lock", [".list.new.lock", ".list.txt.lock", ".rollover.dat.lock"])):
        c = Case(g, "--wait 1, %s held" % held)
        lay(c.dir, BASE)
        holder = open(c.path(held), "wb")
        fcntl.flock(holder, fcntl.LOCK_EX)
        before = snapshot(c.dir)
        start = time.monotonic()
        result = c.record(["--wait", "1", "job.txt", "eve", "eve: in"], same_day)
        took = time.monotonic() - start
        c.check(0.8 <= took <= 5, "gave up after %.2f s, not about 1" % took)
        c.expect_run(result, 1,
                     r"another event has held the lock %s for 1 second; the event is not recorded" % re.escape(c.path(held)))
        holder.close()
        c.expect_folder(applied(before, {n: F(b"") for n in made}))
        results.append(c.done())

    # On NFS a file another machine's event moved over can still be the one
    # this machine opens, which the server has let go: its calls fail with
    # ESTALE. The lock is taken again on the file at the path now (a lock
    # file, 2nd, or the list itself, 5th of the five flocks); a handle that
    # stays stale is a failure, not an endless try.
    for nth, what in ((2, "a lock file's"), (5, "the list's")):
        results.append(event_case(g, "%s flock stale once (ESTALE): taken again" % what, BASE,
                                  ["job.txt", "eve", "eve: in"], same_day, 0, recorded,
                                  strace=["-o", "/dev/null", "-e", "trace=flock", "-e", "inject=flock:error=ESTALE:when=%d" % nth]))
    results.append(event_case(g, "the list's flock stale at every try: a failure", BASE, ["job.txt", "eve", "eve: in"],
                              same_day, 1, LOCKS,
                              r"^rollover-record: can't lock \S*/list\.txt: Stale file handle; nothing was changed$",
                              strace=["-o", "/dev/null", "-e", "trace=flock", "-e", "inject=flock:error=ESTALE:when=5+"]))

    # The lock folder of the old batch file.
    results.append(event_case(g, "an empty folder D.lock is removed", dict(BASE, **{"list.txt.lock": DIR}),
                              ["job.txt", "eve", "eve: in"], same_day, 0, dict(recorded, **{"list.txt.lock": GONE})))
    results.append(refusal_case(g, "a folder D.lock that isn't empty", dict(BASE, **{"list.txt.lock/x": F("x")}),
                                ["job.txt", "eve", "eve: in"], r"lock .*list\.txt\.lock is a folder that can't be removed"))
    group(g, results)


def held_for(path, seconds):
    """Holds the lock on PATH (opened, or made, for writing) until SECONDS
    have passed: the open file, to close sooner."""
    holder = open(path, "ab")
    fcntl.flock(holder, fcntl.LOCK_EX)
    threading.Timer(seconds, holder.close).start()
    return holder


def recording(c, args, clock, preexec=None, strace=None, timeout=20):
    """The recorder's status, stdout and stderr, run as c.record runs it but
    given up after TIMEOUT seconds (status None): a wait must end."""
    args = [c.path("job.txt") if a == "job.txt" else a for a in args]
    command = [ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % clock, RECORD] + args
    if strace is not None:
        command = [STRACE, "-f", "-qq", *strace, "--"] + command[:2] + [NO_LEAK_CHECK] + command[2:]
    p = subprocess.Popen(command, cwd=c.away, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         preexec_fn=preexec)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        return None, b"", b"still waiting after %d s" % timeout
    return p.returncode, out, err


def lock_waits():
    """The wait for a lock blocks until the lock is let go or a timer ends
    it: it doesn't poll, it ends however SIGALRM stood in the caller, and
    what it set for the timer is put back as it was."""
    g = "lock wait"
    results = []
    same_day = at(2026, 12, 23, 18)
    recorded = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                              "rollover.log": log("eve", DEC23, DEC23, False)})
    if not STRACE:
        print("lock wait: strace is missing: the cases of the wait's calls are left out")

    # Held for three seconds, a lock file or the list itself (an edit under
    # flock): the event makes a handful of flock calls on it (a try, then a
    # wait, then the message's turn where stderr is a terminal), and no
    # pause; a poll would make one every 20 ms.
    for held, terminal in ((".list.txt.lock", False), (".rollover.log.lock", True), ("list.txt", False)):
        if not STRACE:
            break
        c = Case(g, "%s held for 3 s, stderr %s: a handful of flock calls on it, no pause" % (
            held, "a terminal" if terminal else "a file"))
        lay(c.dir, BASE)
        before = snapshot(c.dir)
        trace = os.path.join(c.root, "trace")
        reader, writer = pty.openpty() if terminal else (None, None)
        held_for(c.path(held), 3)
        args = [ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % same_day, NO_LEAK_CHECK, RECORD, c.path("job.txt"), "eve", "eve: in"]
        p = subprocess.Popen([STRACE, "-f", "-qq", "-y", "-o", trace, "-e", "trace=flock,nanosleep,clock_nanosleep,select,"
                              "pselect6,poll,ppoll,sched_yield", "--"] + args, cwd=c.away, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=writer if terminal else subprocess.PIPE)
        if terminal:
            os.close(writer)
        out, err = p.communicate(timeout=30)
        if terminal:
            err = drained(reader)
            c.check(re.fullmatch(rb"rollover-record: waiting for the lock %s, which another (event|program \(an edit under "
                                 rb"flock\?\)) holds\r?\n" % re.escape(c.path(held).encode()), err), "stderr %r" % err)
            err = b""
        c.check(p.returncode == 0 and out == b"" and err == b"", "status %d, %r %r" % (p.returncode, out, err))
        with open(trace) as f:
            calls = [x for x in f.read().splitlines() if re.match(r"\d+\s+[a-z_0-9]+\(", x)]  # not the signals
        os.remove(trace)
        on_it = [x for x in calls if x.split()[1].startswith("flock(") and (c.path(held) + ">") in x]
        pauses = [x for x in calls if not x.split()[1].startswith("flock(")]
        c.check(1 < len(on_it) <= 5, "%d flock calls on %s: %s" % (len(on_it), held, on_it[:8]))
        c.check(not pauses, "pauses: %s" % pauses[:4])
        c.expect_folder(applied(before, recorded))
        results.append(c.done())

    # --wait 1 where someone watches (stderr a terminal): it gives up after
    # a second all the same, before the message would be due.
    c = Case(g, "--wait 1, stderr a terminal: given up after a second, nothing said of a wait")
    lay(c.dir, BASE)
    held_for(c.path(".list.txt.lock"), 8)
    before = snapshot(c.dir)
    reader, writer = pty.openpty()
    start = time.monotonic()
    p = subprocess.Popen([ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % same_day, RECORD, "--wait", "1", c.path("job.txt"), "eve",
                          "eve: in"], cwd=c.away, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=writer)
    os.close(writer)
    out, _ = p.communicate(timeout=20)
    took = time.monotonic() - start
    said = drained(reader)
    c.check(0.8 <= took <= 1.8, "gave up after %.2f s, not about 1" % took)
    c.check(p.returncode == 1 and out == b"" and re.fullmatch(
        rb"rollover-record: another event has held the lock %s for 1 second; the event is not recorded and the list is as "
        rb"it was\r?\n" % re.escape(c.path(".list.txt.lock").encode()), said), "status %d, stderr %r" % (p.returncode, said))
    c.expect_folder(applied(before, {".list.new.lock": F(b"")}))
    results.append(c.done())

    # A lock file replaced while the event waits for it: once the old file is
    # let go, the event waits on for the file there now, which another holds.
    c = Case(g, "the lock file replaced while waited for: the lock is taken on the new one")
    lay(c.dir, BASE)
    before = snapshot(c.dir)
    old = held_for(c.path(".list.txt.lock"), 60)
    p = subprocess.Popen([ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % same_day, RECORD, c.path("job.txt"), "eve", "eve: in"],
                         cwd=c.away, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(1)
    os.remove(c.path(".list.txt.lock"))
    new = held_for(c.path(".list.txt.lock"), 60)
    old.close()
    time.sleep(1.5)
    c.check(p.poll() is None, "it ended (status %r) while the new lock file was held" % p.poll())
    with open(c.path("list.txt"), "rb") as f:
        c.check(f.read() == crlf("alice: out", "bob: in"), "the list was changed while the new lock file was held")
    new.close()
    out, err = p.communicate(timeout=20)
    c.check(p.returncode == 0 and out == b"" and err == b"", "status %d, %r %r" % (p.returncode, out, err))
    c.expect_folder(applied(before, recorded))
    results.append(c.done())

    # SIGALRM as the caller left it, ignored or blocked (both inherited
    # through exec): the wait still ends at --wait; and after a wait the
    # command of --locked finds SIGALRM as the caller left it, with no timer
    # left running to end it.
    states = {"SIGALRM handled as by default": lambda: None,
              "SIGALRM ignored": lambda: signal.signal(signal.SIGALRM, signal.SIG_IGN),
              "SIGALRM blocked": lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})}
    probe_script = ("import signal, sys, time\n"
                    "time.sleep(0.3)\n"
                    "h = signal.getsignal(signal.SIGALRM)\n"
                    "b = signal.SIGALRM in signal.pthread_sigmask(signal.SIG_BLOCK, [])\n"
                    "open(sys.argv[1], 'w').write(repr((h == signal.SIG_IGN, b)))\n"
                    "sys.exit(3)\n")
    for title, state in states.items():
        want = repr((title.endswith("ignored"), title.endswith("blocked")))
        c = Case(g, "%s: --wait 1 gives up after a second" % title)
        lay(c.dir, BASE)
        held_for(c.path(".list.txt.lock"), 8)
        before = snapshot(c.dir)
        start = time.monotonic()
        result = recording(c, ["--wait", "1", "job.txt", "eve", "eve: in"], same_day, preexec=state)
        took = time.monotonic() - start
        c.check(0.8 <= took <= 5, "gave up after %.2f s, not about 1" % took)
        if c.check(result[0] is not None, result[2].decode()):
            c.expect_run(result, 1, r"another event has held the lock %s for 1 second; the event is not recorded"
                         % re.escape(c.path(".list.txt.lock")))
        c.expect_folder(applied(before, {".list.new.lock": F(b"")}))
        results.append(c.done())

        c = Case(g, "%s: --locked after a wait, the command finds SIGALRM as it was" % title)
        lay(c.dir, BASE)
        held_for(c.path(".list.txt.lock"), 1.5)
        before = snapshot(c.dir)
        probe = os.path.join(c.root, "probe")
        result = recording(c, ["--locked", "--wait", "10", "job.txt", "--", sys.executable, "-c", probe_script, probe], same_day,
                           preexec=state)
        c.check(result == (3, b"", b""), "status, stdout, stderr %r" % (result,))
        if os.path.exists(probe):
            with open(probe) as f:
                seen = f.read()
            os.remove(probe)
            c.check(seen == want, "the command found (ignored, blocked) %s, want %s" % (seen, want))
        c.expect_folder(applied(before, LOCKS))
        results.append(c.done())

    # Each call that sets the timer up or puts it back, failed or killed
    # (found in a trace of an event that gives up): a failure is one line,
    # status 1 and nothing changed, at once, never a wait without an end;
    # a kill leaves the lock files alone, and the next event records.
    timer_calls = []
    if STRACE:
        c = Case(g, "the wait's calls traced")
        lay(c.dir, BASE)
        held_for(c.path(".list.txt.lock"), 5)
        trace = os.path.join(c.root, "trace")
        result = recording(c, ["--wait", "1", "job.txt", "eve", "eve: in"], same_day,
                           strace=["-o", trace, "-e", "trace=rt_sigaction,rt_sigprocmask,setitimer,timer_create,timer_settime,"
                                   "timer_delete"])
        seen = {}
        with open(trace) as f:
            for line in f:
                if not re.match(r"\d+\s+[a-z_0-9]+\(", line):
                    continue  # the signal itself
                name = line.split()[1].split("(")[0]
                seen[name] = seen.get(name, 0) + 1
                if "ALRM" in line or "ITIMER_REAL" in line or name.startswith("timer_") or (
                        name == "rt_sigprocmask" and "SIG_SETMASK" in line):
                    timer_calls.append((name, seen[name], line.split(None, 1)[1].strip()[:90]))
        c.check(result[0] == 1 and len(timer_calls) >= 4, "status %r, the wait's calls %s" % (result[0], timer_calls))
        results.append(c.done())
    # The timer's first SIGALRM before the flock begins to wait (strace holds
    # the process at the end of the call that sets the timer, past its
    # time): the timer's next signal ends the wait.
    if STRACE:
        c = Case(g, "the timer's first signal before the flock waits: the next one ends the wait")
        lay(c.dir, BASE)
        held_for(c.path(".list.txt.lock"), 8)
        before = snapshot(c.dir)
        start = time.monotonic()
        result = recording(c, ["--wait", "1", "job.txt", "eve", "eve: in"], same_day, timeout=10,
                           strace=["-o", "/dev/null", "-e", "trace=setitimer", "-e", "inject=setitimer:delay_exit=1500000:when=1"])
        took = time.monotonic() - start
        c.check(took <= 5, "ended after %.1f s" % took)
        if c.check(result[0] is not None, result[2].decode()):
            c.expect_run(result, 1, r"another event has held the lock %s for 1 second; the event is not recorded"
                         % re.escape(c.path(".list.txt.lock")))
        c.expect_folder(applied(before, {".list.new.lock": F(b"")}))
        results.append(c.done())
    for name, nth, text in timer_calls:
        for fault in ("error=EINVAL", "signal=KILL"):
            c = Case(g, "%s #%d (%s) %s" % (name, nth, text, "fails" if fault.startswith("error") else "killed"))
            lay(c.dir, BASE)
            holder = held_for(c.path(".list.txt.lock"), 30)
            before = snapshot(c.dir)
            start = time.monotonic()
            result = recording(c, ["--wait", "1", "job.txt", "eve", "eve: in"], same_day,
                               strace=["-o", "/dev/null", "-e", "trace=%s" % name, "-e", "inject=%s:%s:when=%d" % (name, fault, nth)])
            took = time.monotonic() - start
            locks_made = {".list.new.lock": F(b"")}  # the one before it in order
            if fault.startswith("error"):
                c.check(took <= 5, "ended after %.1f s" % took)
                if c.check(result[0] is not None, result[2].decode()):
                    c.expect_run(result, 1, r"^rollover-record: can't lock %s: Invalid argument; nothing was changed$"
                                 % re.escape(c.path(".list.txt.lock")))
            else:
                c.check(result[0] in (-9, 137), "status %r, want killed" % (result[0],))
            c.expect_folder(applied(before, locks_made))
            holder.close()
            c.expect_run(c.record(["job.txt", "eve", "eve: in"], same_day), 0)
            c.expect_folder(applied(before, recorded))
            results.append(c.done())
    group(g, results)


# --- A run that fails, a stamp changed under the event ------------------------

def failed_runs():
    g = "a failed run"
    results = []
    same_day = at(2026, 12, 23, 18)
    # Under a file-size limit smaller than the new list (SIGXFSZ ignored, so
    # that the write fails instead of killing the recorder): exit 1, one
    # line, the list and the stamp as they were, and no new list left, one
    # left by an earlier run included, which the run itself didn't make.
    long_list = F(b"".join(b"line %05d of a long list\r\n" % i for i in range(3000)))
    failed_log = F(crlf("eve", "Current:  126356", "Previous: 126356", "unable to write:list.new"))
    for title, more in (("no new list before", {}), ("a new list left by an earlier run", {"list.new": F("half a li")})):
        files = dict(BASE, **{"list.txt": long_list}, **more)
        results.append(event_case(g, "a file-size limit of 16 KiB, a list of 81 kB, " + title, files, ["job.txt", "eve", "eve: in"],
                                  same_day, 1, dict(LEFT, **{"rollover.log": failed_log, "list.new": GONE}),
                                  err=r"^rollover-record: the run failed: its log rollover\.log ends \"unable to write:list\.new\"; "
                                      r"the event is not recorded and the list is as it was$",
                                  limits={resource.RLIMIT_FSIZE: 16384}))

    if not STRACE:
        print("a failed run: strace is missing: the cases of a stamp changed during the event and of a failed listing are left out")
        group(g, results)
        return
    # The stamp changed by another program between the recorder's read and
    # the run's (a new day when the recorder read it, the same day when the
    # run did): said, and all put back, the stamp the recorder read
    # included. The event is held after its note is flushed (strace delays
    # the return of its first fsync, the note's) while the test stores the
    # new day's stamp; the delay need only outlast the test's look.
    c = Case(g, "the stamp changed between the recorder's read and the run's")
    lay(c.dir, BASE)
    before = snapshot(c.dir)
    command = [STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "inject=fsync:delay_exit=3000000:when=1", "--", ENV, "-i", NO_LEAK_CHECK, "TZ=UTC",
               "ROLLOVER_TEST_CLOCK=%d" % at(*DEC24), RECORD, c.path("job.txt"), "eve", "eve: in"]
    p = subprocess.Popen(command, cwd=c.away, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and p.poll() is None:
        try:
            with open(c.path(".list.txt.note"), "rb") as f:
                if f.read().endswith(b"\r\nend\r\n"):
                    break
        except FileNotFoundError:
            pass
        time.sleep(0.005)
    c.check(p.poll() is None, "the event ended before its note was seen")
    with open(c.path("rollover.dat"), "wb") as f:
        f.write(rol(*DEC24)[1])
    out, err = p.communicate(timeout=60)
    c.expect_run((p.returncode, out, err), 1, r"^rollover-record: the rollover file rollover\.dat changed while the event ran; "
                                             r"the event is not recorded and the list is as it was$")
    c.expect_folder(applied(before, dict(LEFT, **{"rollover.log": log("eve", DEC24, DEC24, False)})))
    results.append(c.done())

    # A listing of the folder that fails during --keep: the event is
    # recorded, and exit 1 says the old kept lists are still there. Every
    # listing fails: the refusals' listings too, whose names are then looked
    # at one by one.
    files = dict(BASE, **{"list.txt.2026-12-01": F("old\r\n")})
    results.append(event_case(g, "--keep 0, the folder's listing fails", files, ["--keep", "0", "job.txt", "eve", "eve: in"],
                              at(*DEC24), 1,
                              dict(LEFT, **{"list.txt": F(crlf("eve: in")), "list.txt.2026-12-23": BASE["list.txt"],
                                             "rollover.dat": rol(*DEC24), "rollover.log": log("eve", DEC24, DEC23, True)}),
                              err=r"^rollover-record: the event is recorded, but the folder .* can't be listed to remove old kept "
                                  r"lists: Input/output error; the next event with --keep removes them$",
                              strace=["-o", "/dev/null", "-e", "inject=getdents64:error=EIO:when=1+"]))
    group(g, results)


# --- Edits, dry runs, what an earlier version left ----------------------------

def note_of(c, kept, before=rol(*DEC23), today=DEC24):
    """The note of a new day's event, as the recorder writes it, with the
    case's absolute paths."""
    return F(crlf("rollover-record note 1", "data " + c.path("list.txt"), "new " + c.path("list.new"),
                  "stamp " + c.path("rollover.dat"), "keep " + c.path(kept), "before =" + before[1].hex(),
                  "today %d" % stamp(*today), "end"))


def note_of_names(kept, before=rol(*DEC23), today=DEC24):
    """The note as the recorder writes it for files beside it."""
    return F(crlf("rollover-record note 3", "data list.txt", "new list.new", "stamp rollover.dat", "keep " + kept,
                  "before =" + before[1].hex(), "today %d" % stamp(*today), "end"))


def times(root):
    """Each name's modification time, links not followed."""
    return {rel: os.lstat(os.path.join(root, rel)).st_mtime_ns for rel in snapshot(root)}


def edits():
    g = "edits"
    results = []
    same_day = at(2026, 12, 23, 18)
    recorded = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                              "rollover.log": log("eve", DEC23, DEC23, False)})

    # An edit under flock on the list itself: the event waits for it (with at
    # most 64 descriptors, as above), then records on top of the edit; with
    # --wait 1 it gives up and says who holds the list.
    for wait in (None, 1):
        c = Case(g, "an edit under flock list.txt, %s" % ("the event waits" if wait is None else "--wait 1"))
        lay(c.dir, BASE)
        before = snapshot(c.dir)
        editor = open(c.path("list.txt"), "rb")
        fcntl.flock(editor, fcntl.LOCK_EX)
        args = (["--wait", str(wait)] if wait else []) + [c.path("job.txt"), "eve", "eve: in"]
        p = subprocess.Popen([ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % same_day, RECORD] + args, cwd=c.away,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=limited(FEW_DESCRIPTORS))
        time.sleep(2.5)
        c.check((p.poll() is None) == (wait is None), "status %r after 2.5 s" % p.poll())
        if wait is None:
            with open(c.path("list.txt"), "ab") as f:  # the edit, in place
                f.write(b"carol: edited\r\n")
        fcntl.flock(editor, fcntl.LOCK_UN)
        editor.close()
        out, err = p.communicate(timeout=20)
        if wait is None:
            c.check(p.returncode == 0 and out == b"" and err == b"", "status %d, %r %r" % (p.returncode, out, err))
            c.expect_folder(applied(before, dict(recorded, **{"list.txt": F(crlf("alice: out", "bob: in", "carol: edited",
                                                                                   "eve: in"))})))
        else:
            c.check(p.returncode == 1 and re.fullmatch(
                rb"rollover-record: another program \(an edit under flock\?\) has held the lock %s for 1 second; "
                rb"the event is not recorded and the list is as it was\n" % re.escape(c.path("list.txt").encode()), err),
                "status %d, stderr %r" % (p.returncode, err))
            c.expect_folder(applied(before, LOCKS))
        results.append(c.done())

    # --locked finishes a pending event first (here one cut off after its
    # keep), then runs the command in the caller's folder with every lock
    # held, and exits with its status.
    c = Case(g, "--locked with a pending event")
    kept = "list.txt.2026-12-23"
    lay(c.dir, dict(BASE, **{"list.new": F(crlf("eve: in")), "rollover.dat": rol(*DEC24)}))
    lay(c.dir, {".list.txt.note": note_of(c, kept)})
    os.link(c.path("list.txt"), c.path(kept))  # kept, not yet moved over
    probe = os.path.join(c.root, "probe.txt")
    script = ("import fcntl, os, sys\n"
              "held = []\n"
              "for n in ('.list.txt.lock', '.list.new.lock', '.rollover.dat.lock', '.rollover.log.lock', 'list.txt'):\n"
              "    f = open(os.path.join(sys.argv[1], n), 'rb')\n"
              "    try:\n"
              "        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
              "    except BlockingIOError:\n"
              "        held.append(n)\n"
              "list = open(os.path.join(sys.argv[1], 'list.txt'), 'rb').read()\n"
              "open(sys.argv[2], 'w').write(repr((os.getcwd(), held, list)))\n"
              "sys.exit(3)\n")
    result = run(RECORD, ["--locked", c.path("job.txt"), "--", sys.executable, "-c", script, c.dir, probe], same_day, c.away)
    c.check(result[0] == 3 and result[1] == b"" and result[2] == b"", "status %d, %r %r" % result)
    with open(probe) as f:
        seen = f.read()
    os.remove(probe)
    c.check(seen == repr((c.away, [".list.txt.lock", ".list.new.lock", ".rollover.dat.lock", ".rollover.log.lock", "list.txt"],
                          crlf("eve: in"))), "the command saw %s" % seen)
    c.expect_folder(dict(BASE, **{kept: BASE["list.txt"], "list.txt": F(crlf("eve: in")), "rollover.dat": rol(*DEC24)},
                         **LOCKS))
    results.append(c.done())

    for title, args, status, err in (
            ("--locked without a command", ["--locked", "job.txt"], 1, r"--locked needs a command after JOBFILE and --"),
            ("--locked with a command that isn't there", ["--locked", "job.txt", "--", "/nonexistent/editor"], 127,
             r"can't run /nonexistent/editor: No such file or directory; the list is as it was")):
        c = Case(g, title)
        lay(c.dir, BASE)
        before = snapshot(c.dir)
        rc, out, errbytes = c.record(args, same_day)
        c.check(rc == status and out == b"" and re.search(err, errbytes.decode().splitlines()[0]),
                "status %d, stdout %r, stderr %r" % (rc, out, errbytes))
        c.expect_folder(before if status == 1 else applied(before, LOCKS))
        results.append(c.done())

    # What earlier versions left: their locks (plain names) are taken and
    # removed, and their note healed, here an event cut off before its run
    # ended: its stamp is put back and the day rolls over again. In a folder
    # at rest, list.txt.* is the kept lists alone.
    c = Case(g, "an earlier version's locks and note")
    lay(c.dir, dict(BASE, **{"rollover.dat": rol(*DEC24), "list.new": F("half"),
                             **{n.lstrip("."): F(b"") for n in LOCKS}}))
    lay(c.dir, {"list.txt.note": note_of(c, "list.txt.2026-12-23")})
    before = snapshot(c.dir)
    c.expect_run(c.record(["job.txt", "eve", "eve: in"], at(*DEC24)), 0)
    c.expect_folder(dict(BASE, **LEFT, **{"list.txt": F(crlf("eve: in")), "rollover.dat": rol(*DEC24),
                                           "list.txt.2026-12-23": BASE["list.txt"],
                                           "rollover.log": log("eve", DEC24, DEC23, True)}))
    # A note whose kept list is all there is (the list and the new list gone):
    # the kept list becomes the list again and the stamp goes back, then the
    # event keeps that day's list anew.
    kept_only = {k: v for k, v in BASE.items() if k != "list.txt"}
    kept_only.update({kept: BASE["list.txt"], "rollover.dat": rol(*DEC24)})
    results.append(event_case(g, "a note whose kept list is left alone, the list and the new list gone", kept_only,
                              ["job.txt", "eve", "eve: in"], at(*DEC24), 0,
                              dict(LEFT, **{".list.txt.note": GONE, "list.txt": F(crlf("eve: in")),
                                             "rollover.log": log("eve", DEC24, DEC23, True)}),
                              setup=lambda c: lay(c.dir, {".list.txt.note": note_of(c, kept)})))
    # The healing alone, under --locked: the kept list is the list again, byte
    # for byte and with its permission bits, and the stamp is the note's.
    kept_only[kept] = F(BASE["list.txt"][1], 0o640)
    results.append(event_case(g, "--locked: a note whose kept list is all there is makes it the list again", kept_only,
                              ["--locked", "job.txt", "--", "true"], at(*DEC24), 0,
                              dict(LOCKS, **{".list.txt.note": GONE, kept: GONE, "list.txt": kept_only[kept],
                                             "rollover.dat": rol(*DEC23)}),
                              setup=lambda c: lay(c.dir, {".list.txt.note": note_of(c, kept)})))

    import glob
    c.check(sorted(os.path.basename(n) for n in glob.glob(c.path("list.txt.*"))) == ["list.txt.2026-12-23"],
            "list.txt.* is %s" % glob.glob(c.path("list.txt.*")))
    results.append(c.done())

    # A note counts only for the files it names now: a folder copied or moved
    # with a cut-off event in it heals its own files (the note names them
    # by their names beside it), and never the original's; a note that names
    # other files, isn't a note, is too long or isn't a plain file is never
    # acted on: refused in one line that names it. The note also tells what
    # the run made, so that healing moves only that new list (or its copy),
    # keeps a list edited by hand while the event was pending, and never
    # takes another file at the new list's name for the event's.
    def sed_i(c, there):
        """An edit as sed -i makes it: a new file renamed over the list."""
        with open(os.path.join(there, "list.tmp"), "wb") as f:
            f.write(crlf("alice: out", "bob: in", "carol: edited"))
        os.rename(os.path.join(there, "list.tmp"), os.path.join(there, "list.txt"))

    def replaced_new(c, there):
        """Another list's new list, written at this one's new-list name."""
        with open(os.path.join(there, "list.new"), "wb") as f:
            f.write(crlf("b0: other list"))

    healed = {"list.txt": F(crlf("cut: off", "eve: in")), "rollover.dat": rol(*DEC24),
              "list.txt.2026-12-23": BASE["list.txt"], "rollover.log": log("eve", DEC24, DEC24, False)}
    undone = {"list.txt": F(crlf("eve: in")), "rollover.dat": rol(*DEC24),
              "list.txt.2026-12-23": BASE["list.txt"], "rollover.log": log("eve", DEC24, DEC23, True)}
    rows = [
        # title, the call the event is killed at, where the next event runs, what happens between, files, stderr
        ("a cut before its keep, in a folder copied since", "link,linkat", "copied", None, undone, None),
        ("a cut before its keep, in a folder moved since", "link,linkat", "moved", None, undone, None),
        ("a cut at its move, in a folder copied since (no hard links kept)", "rename,renameat,renameat2", "copied", None, healed,
         None),
        ("a cut at its move, in a folder moved since", "rename,renameat,renameat2", "moved", None, healed, None),
        ("a cut at its move, then the list edited by hand as sed -i does", "rename,renameat,renameat2", "here", sed_i,
         dict(healed, **{"list.txt.2026-12-23.2": F(crlf("alice: out", "bob: in", "carol: edited"))}),
         r"the list \S+/list\.txt was edited by hand while an earlier event was pending: the edit is kept as "
         r"\S+/list\.txt\.2026-12-23\.2, and that event is finished"),
        ("a cut at its move, then another file written at the new list's name", "rename,renameat,renameat2", "here",
         replaced_new, undone,
         r"the new list \S+/list\.new is not the one an earlier event wrote \(was it replaced or edited since\?\): that event is "
         r"undone, and its entry is not in the list"),
    ]
    # Two lists whose jobs name one new list (list.new, as the example's):
    # the first's new day cut off at its move leaves its note a second name
    # beside the new list, and the second list's event finishes that event
    # first, with the first list's locks, instead of writing over its new
    # list. A second name whose note is gone goes; a lock of the first list
    # held meanwhile makes the second's event wait for another try.
    b_files = {"list-b.txt": F(crlf("b0: in")), "rollover-b.dat": rol(*DEC24)}
    b_left = {n: F(b"") for n in (".list-b.txt.lock", ".rollover-b.dat.lock", ".log-b.log.lock")}
    b_left[".rollover-b.dat.owner"] = F(crlf("list list-b.txt"))
    b_recorded = dict(b_left, **{"list-b.txt": F(crlf("b0: in", "b1: in")), "log-b.log": log("b1", DEC24, DEC24, False)})
    a_healed = {"list.txt": F(crlf("cut: off")), "rollover.dat": rol(*DEC24), "list.txt.2026-12-23": BASE["list.txt"],
                "rollover.log": log("cut", DEC24, DEC23, True)}
    for title, new, holding, status, err in (
            ("two lists sharing a new list, the first cut at its move: the second's event finishes it first", "list.new", None,
             0, None),
            ("two lists sharing a new list in a folder below theirs, the first cut at its move: finished first", "n/list.new",
             None, 0, None),
            ("two lists sharing a new list, the first cut at its move, its lock held", "list.new", ".list.txt.lock", 1,
             r"an earlier event of the list \S+/list\.txt, whose job names this event's new list too, was cut off, and the lock "
             r"\S+/\.list\.txt\.lock is held: an event of that list, waiting now, finishes it first; the event is not recorded")):
        if not STRACE:
            break
        c = Case(g, title)
        jobs = {"job.txt": job(new=new), "job-b.txt": job(data="list-b.txt", new=new, rol="rollover-b.dat", log="log-b.log")}
        n_folder = os.path.dirname(new)
        beside = os.path.join(n_folder, "." + os.path.basename(new))
        moved = {".list.new.lock": GONE, beside + ".lock": F(b""), n_folder: DIR} if n_folder else {}
        lay(c.dir, dict(BASE, **b_files, **jobs, **({n_folder: DIR} if n_folder else {})))
        subprocess.run([STRACE, "-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                        "inject=rename,renameat,renameat2:signal=KILL", ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % at(*DEC24),
                        RECORD, c.path("job.txt"), "cut", "cut: off"],
                       cwd=c.away, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        c.check(os.path.exists(c.path(beside + ".note")), "no second name of the note beside the new list")
        before = snapshot(c.dir)
        holder = open(c.path(holding), "rb") if holding else None
        if holder:
            fcntl.flock(holder, fcntl.LOCK_EX)
        c.expect_run(c.record(["job-b.txt", "b1", "b1: in"], at(*DEC24, 13)), status, err)
        if holder:
            holder.close()
            c.expect_folder(applied(before, b_left))
        else:
            c.expect_folder({k: v for k, v in {**BASE, **b_files, **jobs, **LEFT, **a_healed, **b_recorded, **moved}.items()
                             if v is not GONE})
        results.append(c.done())
    results.append(event_case(g, "a second name of a note that is gone", dict(BASE, **{".list.new.note": note_of_names(kept="list.txt.2026-12-23")}),
                              ["job.txt", "eve", "eve: in"], at(2026, 12, 23, 18), 0,
                              dict(LEFT, **{".list.new.note": GONE, "list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                                            "rollover.log": log("eve", DEC23, DEC23, False)})))

    # The listing that tells which of the recorder's names are there reads a
    # large folder in many parts: a name in any of them is found. About ten
    # reads of the listing here, so that the names looked for are most
    # likely past the first.
    crowd = {"filler-%04d-%s" % (i, "x" * 200): F(b"") for i in range(1500)}
    results.append(event_case(g, "a second name of a note that is gone, among 1500 other names",
                              dict(BASE, **crowd, **{".list.new.note": note_of_names(kept="list.txt.2026-12-23")}),
                              ["job.txt", "eve", "eve: in"], at(2026, 12, 23, 18), 0,
                              dict(LEFT, **{".list.new.note": GONE, "list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                                            "rollover.log": log("eve", DEC23, DEC23, False)})))
    results.append(refusal_case(g, "a lock that is a link, among 1500 other names",
                                dict(BASE, **crowd, **{".rollover.log.lock": L("victim"), "victim": F(b"precious\n")}),
                                ["job.txt", "eve", "eve: in"],
                                r"the lock \.rollover\.log\.lock is a symbolic link, which the recorder never follows; "
                                r"nothing was changed$"))

    if STRACE:
        for title, calls, how, between, want, err in rows:
            c = Case(g, title)
            lay(c.dir, BASE)
            subprocess.run([STRACE, "-f", "-o", "/dev/null", "-e", "trace=" + calls, "-e", "inject=%s:signal=KILL" % calls,
                            ENV, "-i", "TZ=UTC", "ROLLOVER_TEST_CLOCK=%d" % at(*DEC24), RECORD, c.path("job.txt"), "cut", "cut: off"],
                           cwd=c.away, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            c.check(os.path.exists(c.path(".list.txt.note")), "no note left by the event cut off")
            there = c.dir if how == "here" else os.path.join(c.root, "there")
            if how == "copied":
                shutil.copytree(c.dir, there, symlinks=True)
            elif how == "moved":
                os.rename(c.dir, there)
            original = snapshot(c.dir) if how == "copied" else None
            if between:
                between(c, there)
            result = run(RECORD, [os.path.join(there, "job.txt"), "eve", "eve: in"], at(*DEC24, 13), c.away)
            c.expect_run(result, 0, err and r"^rollover-record: %s$" % err)
            c.expect_folder(dict(BASE, **LEFT, **want), there)
            if original is not None:
                c.expect_folder(original)
            if there != c.dir:
                shutil.rmtree(there)
            if how == "moved":
                os.mkdir(c.dir)
            results.append(c.done())
    else:
        print("edits: strace missing: the cases of an event cut off at its keep or its move are left out")
    outside = os.path.join(TOP, "outside")
    os.makedirs(outside, exist_ok=True)
    for title, note, err in (
            ("a note that names files outside the job", lambda c: F(crlf(
                "rollover-record note 1", "data " + c.path("list.txt"), "new " + os.path.join(outside, "victim.new"),
                "stamp " + os.path.join(outside, "victim.dat"), "keep " + c.path("list.txt.2026-12-23"), "before =" + "94ed0100",
                "today 126357", "end")), r"names another new list than this event's"),
            ("a note whose kept name is no kept list's", lambda c: F(crlf(
                "rollover-record note 2", "data list.txt", "new list.new", "stamp rollover.dat", "keep job.txt",
                "before =94ed0100", "today 126357", "end")), r"names another kept list than this event's"),
            ("a note of 20,000 bytes", lambda c: F(b"rollover-record note 2\r\n" + b"x" * 20000), r"is longer than any note"),
            ("something else under the note's name", lambda c: F("precious bytes\r\n"), r"is not a note of this recorder's"),
            ("a FIFO under the note's name", lambda c: FIFO, r"is not a plain file")):
        c = Case(g, title)
        with open(os.path.join(outside, "victim.new"), "wb") as f:
            f.write(b"precious\r\n")
        with open(os.path.join(outside, "victim.dat"), "wb") as f:
            f.write(b"\x01\x02\x03\x04")
        lay(c.dir, dict(BASE, **{"rollover.dat": rol(*DEC24), ".list.txt.note": note(c)}))
        before, victims = snapshot(c.dir), snapshot(outside)
        c.expect_run(c.record(["job.txt", "eve", "eve: in"], at(*DEC24)), 1,
                     r"^rollover-record: the note %s .*%s.*remove" % (re.escape(c.path(".list.txt.note")), err))
        # Nothing changed but the locks, made before the note is read.
        got = snapshot(c.dir)
        for d in differences(before, {k: v for k, v in got.items() if k not in LEFT or k in before}):
            c.problems.append(d)
        c.check(snapshot(outside) == victims, "the files outside were changed")
        results.append(c.done())
    shutil.rmtree(outside)
    # A note cut short while it was written (a crash) was never acted on: it
    # goes, and the event is recorded.
    c = Case(g, "a note cut short")
    lay(c.dir, dict(BASE, **{".list.txt.note": F(b"rollover-record note 2\r\ndata li")}))
    c.expect_run(c.record(["job.txt", "eve", "eve: in"], same_day), 0)
    c.expect_folder(dict(BASE, **recorded))
    results.append(c.done())

    # --dry-run reads everything and changes nothing, not even a time, and
    # says what the event would do; its status is the event's.
    d = "rollover-record: "
    rows = [
        # title, files, clock, options, status, stdout (LIST: the list's path)
        ("the first event", {k: v for k, v in BASE.items() if k != "rollover.dat"}, at(*DEC23), ["--status"], 99,
         "the first event: rollover.dat holds no stamp, and today's 126356 (2026-12-23) would be stored\n"
         "the lines of LIST that hold \"eve\" would go, and the TEXT would come last\n"),
        ("the same day", BASE, same_day, [], 0,
         "the same day: the stamp 126356 (2026-12-23)\n"
         "the lines of LIST that hold \"eve\" would go, and the TEXT would come last\n"),
        ("a new day, with --keep 1", dict(BASE, **{"list.txt.2026-12-01": F("x\r\n"), "list.txt.2026-12-02": F("y\r\n")}),
         at(*DEC24), ["--keep", "1", "--status"], 98,
         "a new day: the stamp 126356 (2026-12-23) would become 126357 (2026-12-24)\n"
         "the list LIST would be kept as LIST.2026-12-23 and start afresh with the TEXT\n"
         "--keep 1 would remove LIST.2026-12-01\n--keep 1 would remove LIST.2026-12-02\n"),
        ("a stamp later than today", BASE, at(2026, 12, 22), [], 0,
         "the same day: the stamp 126356 (2026-12-23), later than today's, which would not be stored\n"
         "the lines of LIST that hold \"eve\" would go, and the TEXT would come last\n"),
        ("an event cut off after its keep", "pending", at(*DEC24), ["--status"], 99,
         "an earlier event cut off would be finished: its new list LIST.new moved over LIST\n"
         "the same day: the stamp 126357 (2026-12-24)\n"
         "the lines of LIST that hold \"eve\" would go, and the TEXT would come last\n"),
        ("an event cut off before its run ended", "undo", at(*DEC24), ["--status"], 98,
         "an earlier event cut off would be undone: the stamp in ROL put back, its new list LIST.new removed\n"
         "a new day: the stamp 126356 (2026-12-23) would become 126357 (2026-12-24)\n"
         "the list LIST would be kept as LIST.2026-12-23 and start afresh with the TEXT\n"),
    ]
    for title, files, clock, options, status, want in rows:
        c = Case(g, "--dry-run: " + title)
        if files in ("pending", "undo"):
            lay(c.dir, dict(BASE, **{"list.new": F(crlf("eve: in")), "rollover.dat": rol(*DEC24)}))
            if files == "pending":
                os.link(c.path("list.txt"), c.path(kept))
            lay(c.dir, {".list.txt.note": note_of(c, kept)})
        else:
            lay(c.dir, files)
        before, mtimes = snapshot(c.dir), times(c.dir)
        time.sleep(0.01)
        rc, out, err = c.record(["--dry-run"] + options + ["job.txt", "eve", "eve: in"], clock)
        want = (want + "nothing was changed (a dry run)\n").replace("LIST.new", c.path("list.new")).replace(
            "LIST", c.path("list.txt")).replace("ROL", c.path("rollover.dat"))
        c.check(rc == status and out.decode() == want and err == b"", "status %d, stdout %r, stderr %r" % (rc, out, err))
        c.expect_folder(before)
        c.check(times(c.dir) == mtimes, "a time changed")
        results.append(c.done())

    # A log on a full disk, the event recorded elsewhere: recorded, and one
    # line says the log could not be written.
    c = Case(g, "a log on a full tmpfs")
    lay(c.dir, dict(BASE, **{"job.txt": job(log="full/rollover.log"), "full": DIR}))
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k,mode=0755", "tmpfs", c.path("full")],
                      capture_output=True).returncode == 0:
        try:
            subprocess.run(["dd", "if=/dev/zero", "of=" + c.path("full/filler"), "bs=1024"], capture_output=True)
            before = snapshot(c.dir)
            c.expect_run(c.record(["job.txt", "eve", "eve: in"], same_day), 0,
                         r"^rollover-record: the event is recorded, but its log full/rollover\.log could not be written: "
                         r"No space left on device$")
            c.expect_folder(applied(before, {**{k: v for k, v in recorded.items() if k not in (".rollover.log.lock", "rollover.log")},
                                             "full/.rollover.log.lock": F(b""), "full/rollover.log": F(b"")}))
        finally:
            subprocess.run(["umount", c.path("full")])
        results.append(c.done())
    else:
        print("edits: tmpfs can't be mounted here: the case of a log on a full disk is left out")
        shutil.rmtree(c.root)
    group(g, results)


# --- Whose day the rollover file keeps ---------------------------------------------

def owners():
    """A rollover file shared by two lists would roll over for only one of
    them: the first event names its list in .R.owner, and an event of
    another list is refused while that list is there."""
    g = "owner"
    results = []
    same_day = at(2026, 12, 23, 18)
    recorded = dict(LEFT, **{"list.txt": F(crlf("alice: out", "bob: in", "eve: in")),
                             "rollover.log": log("eve", DEC23, DEC23, False)})
    other = dict(BASE, **{"job-b.txt": job(data="list-b.txt", new="list-b.new", log="log-b.log"),
                          "list-b.txt": F(crlf("b0: in")), ".rollover.dat.owner": OWNER[".rollover.dat.owner"]})
    b_locks = {n: F(b"") for n in (".list-b.txt.lock", ".list-b.new.lock", ".rollover.dat.lock", ".log-b.log.lock")}
    shared = r"the rollover file rollover\.dat keeps the day of the list \S+/list\.txt \(so \S+/\.rollover\.dat\.owner says\)"
    for title, files, args, clock, status, changes, err in (
            ("the first event names its list", BASE, ["job.txt", "eve", "eve: in"], same_day, 0, recorded, None),
            ("another list's event on the same rollover file, a new day", other, ["job-b.txt", "b1", "b1: in"], at(*DEC24), 1,
             b_locks, shared + r".*give each list a rollover file of its own.*; nothing was changed$"),
            ("another list's event, --dry-run", other, ["--dry-run", "job-b.txt", "b1", "b1: in"], at(*DEC24), 1, {}, shared),
            ("the list named is gone: this one is named", dict(BASE, **{".rollover.dat.owner": F(crlf("list old.txt"))}),
             ["job.txt", "eve", "eve: in"], same_day, 0, recorded, None),
            ("a line cut short: named again", dict(BASE, **{".rollover.dat.owner": F(b"list li")}),
             ["job.txt", "eve", "eve: in"], same_day, 0, recorded, None),
            ("a FIFO at its name", dict(BASE, **{".rollover.dat.owner": FIFO}), ["job.txt", "eve", "eve: in"], same_day, 1,
             LOCKS, r"can't read \S+/\.rollover\.dat\.owner, .*: it is not a plain file; nothing was changed$"),
            # Longer than any owner's line: read to the end of its room, and
            # refused, the one byte past it or every byte of it there.
            ("an owner of one byte more than its room", dict(BASE, **{".rollover.dat.owner": F(b"list " + b"x" * 4108)}),
             ["job.txt", "eve", "eve: in"], same_day, 1, LOCKS,
             r"can't read \S+/\.rollover\.dat\.owner, .*: it is too long; nothing was changed$"),
            ("an owner of 64 KiB", dict(BASE, **{".rollover.dat.owner": F(b"list " + b"x" * 65531)}),
             ["job.txt", "eve", "eve: in"], same_day, 1, LOCKS,
             r"can't read \S+/\.rollover\.dat\.owner, .*: it is too long; nothing was changed$")):
        results.append(event_case(g, title, files, args, clock, status, changes, err))
    group(g, results)


# --- --help and --version ---------------------------------------------------------

def information():
    g = "help"
    results = []
    for option, want in (("--help", rb"Usage: rollover-record \[OPTION\]\.\.\. JOBFILE \[NAME TEXT\]\n(.*\n)+"),
                         ("--version", rb"rollover-record \d+\.\d+\.\d+\n")):
        c = Case(g, option)
        lay(c.dir, BASE)
        before = snapshot(c.dir)
        rc, out, err = c.record([option, "job.txt", "eve", "eve: in"], at(*DEC24))
        c.check(rc == 0 and err == b"" and re.fullmatch(want, out), "status %d, stdout %r, stderr %r" % (rc, out, err))
        c.check(not os.listdir(c.away), "the starting folder holds %s" % os.listdir(c.away))
        c.expect_folder(before)
        results.append(c.done())
    group(g, results)


for part in (sequence, kept_names, keep, refusals, entries, paths, heal, locks, lock_waits, failed_runs, edits, owners, information):
    part()
if FAILED:
    print("%d cases failed; their folders are kept under %s" % (len(FAILED), TOP))
    sys.exit(1)
os.rmdir(TOP)
