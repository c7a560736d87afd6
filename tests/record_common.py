"""What the recorder's sweeps share: the case folder, how an event is started
(as a scheduler starts it: from another folder, with a bare environment and
the test clock), a model of what a clean sequence of events leaves, and
snapshots of a folder that tell hard links apart.

The model is written from what an event promises, not from the recorder's
code: the list keeps its lines that don't contain NAME and gets TEXT; the
first event of a new day keeps the finished list as LIST.YYYY-MM-DD (the day
of the stamp it replaces; .2, .3 when taken) and starts afresh; the stamp is
stored when there was none or an earlier day; the log is the run's.
"""
import os
import shutil
import stat
import subprocess
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

# Noon UTC of 1, 2 and 3 March 1995: stamps 95059, 95060, 95061.
DAY0, DAY1, DAY2 = 794059200, 794145600, 794232000

LIST, NEW, ROL, LOG = "list.txt", "list.new", "rollover.dat", "rollover.log"


def locks_of(new):
    """The lock files of a job whose new list is NEW: each hidden beside its file."""
    folder, name = os.path.split(new)
    return ["." + LIST + ".lock", os.path.join(folder, "." + name + ".lock"), "." + ROL + ".lock", "." + LOG + ".lock"]


def job_of(new):
    # Lines 1 and 2 are never used: each event gives NAME and TEXT.
    return b"\r\n".join([b"unused", b"unused", LIST.encode(), new.encode(), ROL.encode(), LOG.encode()]) + b"\r\n"


LOCKS = locks_of(NEW)
NOTE = "." + LIST + ".note"
# Beside the rollover file: the list whose day it keeps.
OWNER = "." + ROL + ".owner"
JOB = job_of(NEW)
# A subfolder of the case folder, in a snapshot.
FOLDER = ("folder",)


def stamp_of_clock(clock):
    days = (clock // 86400) - 9131  # days since 1 January 1995
    assert 0 <= days < 365
    return 95000 + days


def stamp_bytes(stamp):
    return (stamp & 0xFFFFFFFF).to_bytes(4, "little")


def day_name(stamp):
    """YYYY-MM-DD of a stamp of 1995."""
    assert 95000 <= stamp < 95365
    months = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    yday, month = stamp - 95000, 0
    while yday >= months[month]:
        yday -= months[month]
        month += 1
    return "1995-%02d-%02d" % (month + 1, yday + 1)


def lines_of(data):
    return [l for l in data.split(b"\r\n")[:-1]] if data else []


def model_event(files, clock, name, text, locks=LOCKS):
    """The folder (name -> bytes) after one clean event, its lock files
    LOCKS."""
    files = dict(files)
    curr = stamp_of_clock(clock)
    rol = files.get(ROL)
    prev = int.from_bytes(rol[:4], "little", signed=True) if rol is not None and len(rol) >= 4 else None
    rollover = prev is not None and curr > prev
    store = prev is None or curr > prev
    data = files.get(LIST)
    log = [name.encode(), b"Current:  %d" % curr]
    log.append(b"Previous: %d" % prev if prev is not None else b"File not found:" + ROL.encode())
    if rollover:
        lines = []
        if data is not None:
            kept = LIST + "." + day_name(prev)
            n = 2
            while kept in files:
                kept = LIST + "." + day_name(prev) + ".%d" % n
                n += 1
            files[kept] = data
    else:
        if data is None:
            log.append(b"Can't open: " + LIST.encode())
        lines = [l for l in lines_of(data) if name.encode() not in l]
    lines.append(text.encode())
    log.append(b"Date Rollover" if rollover else b"No Date Rollover")
    files[LIST] = b"".join(l + b"\r\n" for l in lines)
    if store:
        files[ROL] = stamp_bytes(curr)
    files[LOG] = b"".join(l + b"\r\n" for l in log)
    for lock in locks:
        files[lock] = b""
    files[OWNER] = b"list " + LIST.encode() + b"\r\n"
    return files


def model(files, events, locks=LOCKS):
    for e in events:
        files = model_event(files, *e, locks)
    return files


# The case folder's own path, as a note names it: a folder laid at another
# path gets that path instead, as if its events had run there.
HERE = b"<case folder>"


def snapshot(folder):
    """name -> bytes of every file in FOLDER and its subfolders (a name
    there its path from FOLDER, a subfolder itself FOLDER), and the groups of
    names that are one file. Anything else is named as such."""
    files, inodes = {}, {}

    def walk(rel):
        for n in sorted(os.listdir(os.path.join(folder, rel))):
            name = os.path.join(rel, n)
            p = os.path.join(folder, name)
            st = os.lstat(p)
            if stat.S_ISDIR(st.st_mode):
                files[name] = FOLDER
                walk(name)
                continue
            if not stat.S_ISREG(st.st_mode):
                files[name] = ("not a plain file", oct(st.st_mode))
                continue
            with open(p, "rb") as f:
                files[name] = f.read().replace(os.fsencode(folder), HERE)
            inodes.setdefault(st.st_ino, []).append(name)

    walk("")
    links = sorted(tuple(g) for g in inodes.values() if len(g) > 1)
    return files, links


def lay(folder, files, links=()):
    """Makes FOLDER hold exactly FILES, the names of each group in LINKS one
    file."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.mkdir(folder)
    linked = {}
    for group in links:
        for n in group[1:]:
            linked[n] = group[0]
    for n in sorted(n for n, data in files.items() if data == FOLDER):
        os.mkdir(os.path.join(folder, n))
    for n, data in files.items():
        if n not in linked and data != FOLDER:
            with open(os.path.join(folder, n), "wb") as f:
                f.write(data.replace(HERE, os.fsencode(folder)))
    for n, first in linked.items():
        os.link(os.path.join(folder, first), os.path.join(folder, n))


def log_gist(log):
    """The log's first and last lines: the entry's name and whether the day
    rolled over. The lines between report the stamp the event found, which
    an event cut off before its list was moved may have left stored."""
    lines = log.split(b"\r\n") if isinstance(log, bytes) else [log]
    return lines[0], lines[-2:]


def differences(got, want):
    """What differs between two folders (name -> bytes), in a few words; the
    logs by their gist."""
    out = []
    for n in sorted(set(got) | set(want)):
        if n == LOG and n in got and n in want and log_gist(got[n]) == log_gist(want[n]):
            continue
        if n not in want:
            out.append(f"{n} left behind ({got[n]!r:.80})")
        elif n not in got:
            out.append(f"{n} missing")
        elif got[n] != want[n]:
            out.append(f"{n} holds {got[n]!r:.120}, not {want[n]!r:.120}")
    return out


class Scenario:
    def __init__(self, title, pre, extra, events, new=NEW):
        self.title = title
        self.pre = pre  # clean events before the one swept
        self.extra = extra  # files laid in after them
        self.events = events  # the swept event, the next, one more
        self.job, self.locks = job_of(new), locks_of(new)  # NEW: the new list's path from the case folder
        start = {"job.txt": self.job}
        if os.path.dirname(new):
            start[os.path.dirname(new)] = FOLDER
        self.start = start
        self.before = model(start, pre, self.locks)
        self.before.update(extra)


def scenarios(new=NEW):
    """The events swept, the new list NEW (its path from the case folder)."""
    day1 = [(DAY0, "z1", "z1 done"), (DAY1, "a1", "a1 done"), (DAY1, "a2", "a2 done")]
    return [
        Scenario("new day", day1, {LIST + ".1995-03-02": b"by hand\r\n"},
                 [(DAY2, "b1", "b1 done"), (DAY2, "b2", "b2 done"), (DAY2, "b3", "b3 done")], new),
        Scenario("same day", day1, {}, [(DAY1, "a1", "a1 again"), (DAY1, "b2", "b2 done"), (DAY1, "b3", "b3 done")], new),
        Scenario("first event", [], {}, [(DAY1, "a1", "a1 done"), (DAY1, "a2", "a2 done"), (DAY1, "a3", "a3 done")], new),
    ]


def prepare(case, s):
    """Lays the folder before the swept event by running the events before it
    cleanly, and checks that they leave what the model says."""
    case.lay(s.start)
    for e in s.pre:
        status, out, err = case.run(*e)
        assert status == 0 and not out and not err, (s.title, e, status, err)
    files, _ = case.snapshot()
    files.update(s.extra)
    case.lay(files)
    bad = differences(case.snapshot()[0], s.before)
    assert not bad and case.snapshot()[0].get(LOG) == s.before.get(LOG), (s.title, "the events before", bad)


def kept_of(files):
    return {n: d for n, d in files.items() if n.startswith(LIST + ".") and n[len(LIST) + 1:][:1].isdigit()}


def lists_whole(files, allowed, kept_before):
    """The list is one of the ALLOWED lists, and every kept list that was
    there before holds what it held."""
    bad = []
    if files.get(LIST) not in allowed:
        bad.append(f"the list is {files.get(LIST)!r:.120}, none of the {len(allowed)} whole lists it may be")
    for n, data in kept_before.items():
        if files.get(n) != data:
            bad.append(f"the kept list {n} holds {files.get(n)!r:.80}, not {data!r:.80}")
    return bad


def outcomes(s, events, optional, keep=(), drop=()):
    """The folders clean sequences of S's EVENTS leave, each without a subset
    of the indexes OPTIONAL; with KEEP always in, DROP always out."""
    out = []
    for mask in range(1 << len(optional)):
        out_of = {optional[i] for i in range(len(optional)) if mask >> i & 1}
        if out_of & set(keep) or set(drop) - out_of:
            continue
        out.append(model(s.before, [e for i, e in enumerate(events) if i not in out_of], s.locks))
    return out


def after_event(case, event, allowed):
    """One more clean event: it exits 0, silent, and leaves one of the
    ALLOWED folders."""
    status, out, err = case.run(*event)
    if status != 0 or out or err:
        return [f"the next event exits {status}: {(out + err)[:300]!r}"]
    files, links = case.snapshot()
    if links:
        return [f"names left as one file: {links}"]
    diffs = [differences(files, o) for o in allowed]
    if any(not d for d in diffs):
        return []
    return ["the folder is no clean sequence's: " + "; ".join(min(diffs, key=len))]


def bare_env(clock):
    env = {"TZ": "UTC", "ROLLOVER_TEST_CLOCK": str(clock)}
    # A sanitized build: LeakSanitizer can't run under ptrace.
    asan = os.environ.get("ASAN_OPTIONS")
    env["ASAN_OPTIONS"] = ":".join(filter(None, [asan, "detect_leaks=0"]))
    if os.environ.get("UBSAN_OPTIONS"):
        env["UBSAN_OPTIONS"] = os.environ["UBSAN_OPTIONS"]
    return env


class Case:
    """One folder for a job, and another to start the recorder from."""

    def __init__(self, tool, folder, away):
        self.tool, self.folder, self.away = tool, folder, away

    def argv(self, name, text):
        return [self.tool, os.path.join(self.folder, "job.txt"), name, text]

    def run(self, clock, name, text, strace=None, timeout=60):
        """(status, stdout, stderr) of one event; under strace with the
        options STRACE when given (a status of -9: killed)."""
        argv = self.argv(name, text)
        if strace is not None:
            argv = [STRACE, "-f", "-qq", *strace, "--", *argv]
        p = subprocess.run(argv, cwd=self.away, env=bare_env(clock), stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
        return p.returncode, p.stdout, p.stderr

    def lay(self, files, links=()):
        lay(self.folder, files, links)

    def snapshot(self):
        return snapshot(self.folder)


STRACE = shutil.which("strace")


def workspace(prefix):
    base = tempfile.mkdtemp(prefix=prefix)
    os.mkdir(os.path.join(base, "away"))
    return base


class Slots:
    """A case folder per worker, all at the same depth and of the same length,
    so that an event makes the same system calls in each."""

    def __init__(self, tool, base, n):
        self.free = [Case(tool, os.path.join(base, "w%02d" % i, "case"), os.path.join(base, "away")) for i in range(n)]
        for c in self.free:
            os.makedirs(os.path.dirname(c.folder))
        self.lock = threading.Lock()

    def take(self):
        with self.lock:
            return self.free.pop()

    def give(self, c):
        with self.lock:
            self.free.append(c)


def workers():
    return max(1, min(4, len(os.sched_getaffinity(0))))


def run_all(slots, jobs):
    """Runs each JOB(case) in a free case folder, as many at once as there
    are workers; their results in order."""

    def one(job):
        c = slots.take()
        try:
            return job(c)
        finally:
            slots.give(c)

    with ThreadPoolExecutor(len(slots.free)) as pool:
        return list(pool.map(one, jobs))
