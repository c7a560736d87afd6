#!/usr/bin/env python3
"""The recorder's event killed, or one of its system calls failed, at each
of its system calls in turn, with strace; then the events after it.

    record_sweeps.py kills ROLLOVER_RECORD_WITH_TEST_CLOCK
    record_sweeps.py faults ROLLOVER_RECORD_WITH_TEST_CLOCK

Three events are swept: the first event of a new day (the finished day's
list to keep, its name taken by a hand, so that it is kept as .2, and an
older kept list beside it), an event of the same day that replaces a line,
and the first event ever.

kills: the event is traced once, then run again once per system call,
killed (SIGKILL) at that call's entry, so that the call is never made. Every
call from the program's first on its job file's folder (its chdir) on is a
point, but those that only map memory (a kill there leaves what a kill at
the next call leaves); the calls of the loader and of the C library's start
before it make one point, the first. Each kill is checked to land where it
was meant to: the killed run's calls are the clean run's up to that call
(those on memory aside), and that call was not made. At every kill the list
is whole (as before the event or as after it) and no kept list is written
over; one more clean event then exits 0 silently and leaves exactly the
folder a clean sequence leaves with or without the killed event. Each
distinct folder a kill left with an event to finish (its note or its new
list still there) is then the start of the healing event, which is killed at
each of its calls in turn the same way; one more event must again leave
what a clean sequence leaves with or without either. Last, events that fail
and take themselves back (a new day's whose flush of its new list fails,
whose keep fails; a same day's and a first event's whose move fails) are
killed at each call after the failure in turn, their undo cut off: the list
is the one before, and one more event leaves what a clean sequence without
the failed event leaves.

faults: each system call the event makes on the files of its folder fails
in turn (ENOSPC for writes; EACCES and EIO for opens; EIO and EPERM, no hard
links on this file system, for link; EIO for the rest), for the three events
and for the healing event after a new day's event killed after its stamp,
after its keep and after its move. The event must exit 1 with exactly one
line on stderr, unless the failure is one it answers, when it must exit 0,
silent, with the clean event's folder:
  - link refused with EPERM: the file system has no hard links, and the list
    is kept by a rename instead;
  - an open for writing of a lock file or of the list (for the lock on it)
    refused with EACCES: it is opened read-only, which a local lock needs
    (NFS's needs writing);
  - the C library's look at a stream's file for its buffer size
    (_IO_file_doallocate), which falls back to a default size;
  - the tool's same-file look by path (OS_IDENTIFY), which answers a file it
    can't look at with the path, each file being checked again by the
    identity of its open handle when it is opened;
  - the listing of a folder that tells which of the recorder's own names
    are there (OS_LIST_NAMES): when it fails, each name is looked at on its
    own, as though no listing had been made;
  - the log's own writes and close: the log is the run's report, and its
    failure doesn't change the outcome (the rebuild's rule); the rest of the
    folder must be the clean event's, and stderr says, in one line, that the
    event is recorded but its log could not be written.
The middle three are told by the call's stack (strace -k; without it the
sweep is skipped, status 77). The list is the one
before the event until the event has renamed a list over it, and whole
after; no kept list is written over; an event that says it is not recorded
leaves no note of its own (one whose write or flush failed included); a message that says the event is not
recorded, or that the next event finishes it, means it; and one more clean
event leaves what a clean sequence leaves with or without the failed event.

Where a folder is compared with a clean sequence's, every file is compared
byte for byte but the log, which must be the last event's (its first and
last lines): the lines between report the stamp that event found.
"""
import os
import re
import shutil
import subprocess
import sys

from record_common import (LIST, LOG, NEW, NOTE, OWNER, STRACE, Slots, after_event, differences, kept_of, lists_whole, model,
                           outcomes, prepare, run_all, scenarios, workers, workspace)

SKIPPED = 77
CALL = re.compile(r"^(?:\d+\s+)?([a-z_0-9]+)\((.*)\)\s+=\s+(.*)$")
ADDRESS = re.compile(r"0x[0-9a-f]+")
PIPE = re.compile(r"(pipe|socket):\[\d+\]")  # strace -y: a pipe's inode, another each run
RENAME_ONTO_LIST = re.compile(r'^rename\("[^"]*", "(?:CASE/)?' + re.escape(LIST) + r'"\)')


class Call:
    def __init__(self, name, nth, text):
        self.name, self.nth, self.text = name, nth, text  # text: the folder as CASE, addresses as 0x?, pipes as pipe:[?]
        self.stack = []

    def first_arg(self):
        """The call's first argument, or None when strace shows it only on
        the call's return."""
        arg = re.split(r"[,)]", self.text[len(self.name) + 1:], 1)[0]
        return None if "<unfinished" in arg else arg


def calls_of(trace, folder):
    """Each system call in a trace, with its stack when strace -k gave one."""
    seen, out = {}, []
    with open(trace, errors="replace") as f:
        for line in f:
            if line.startswith(" > ") and out:
                out[-1].stack.append(line)
                continue
            m = CALL.match(line)
            if not m:
                continue
            name = m.group(1)
            seen[name] = seen.get(name, 0) + 1
            text = line[m.start(1):].rstrip().replace(folder, "CASE").replace(os.path.dirname(folder), "SLOT")
            out.append(Call(name, seen[name], PIPE.sub(r"\1:[?]", ADDRESS.sub("0x?", text))))
    return out


def clean_trace(case, state, event, trace, more=()):
    """The calls of EVENT run on STATE, and the folder it leaves."""
    case.lay(*state)
    status, out, err = case.run(*event, strace=[*more, "-o", trace])
    assert status == 0 and not out and not err, (event, status, err)
    return calls_of(trace, case.folder), case.snapshot()


# Calls that only map memory: a kill at one leaves the folder a kill at the
# next call leaves, and how many a run makes may vary (a sanitizer's).
MEMORY = {"mmap", "munmap", "mremap", "mprotect", "madvise", "brk"}


def kill_points(calls):
    """Indexes of the calls to kill at: the first after the program's own
    execve, then every call but those on memory from the first on the job's
    folder (its chdir) on."""
    start = next(i for i, c in enumerate(calls) if c.name == "chdir")
    return [1] + [i for i in range(start, len(calls)) if calls[i].name not in MEMORY]


def same_arg(got, want):
    """Whether the killed call's first argument is the clean run's: strace
    names a descriptor by its path, but now and then can't for a process it
    is killing (its /proc entry going), and gives the number alone."""
    if got is None or got == want:
        return True
    return want is not None and re.fullmatch(r"-?\d+", got) is not None and want.split("<", 1)[0] == got


def kill_run(case, state, event, point, clean, trace, more=()):
    """Runs EVENT on STATE killed at the entry of the clean run's call POINT:
    where, the folder it leaves (None when the kill didn't land), problems.
    MORE: strace's options the clean run had too."""
    c = clean[point]
    where = f"killed at {c.name} #{c.nth}"
    case.lay(*state)
    status, out, err = case.run(*event, strace=[*more, "-o", trace, "-e", f"inject={c.name}:signal=KILL:when={c.nth}"])
    calls = calls_of(trace, case.folder)
    with open(trace, errors="replace") as f:
        killed = f.read().rstrip().endswith("+++ killed by SIGKILL +++")
    if status != -9 or not killed:
        return where, None, [f"not killed: status {status}, {(out + err)[:200]!r}"]
    if [x.name for x in calls if x.name not in MEMORY] != [x.name for x in clean[:point + 1] if x.name not in MEMORY] or (
            not same_arg(calls[-1].first_arg(), c.first_arg())):
        return where, None, [f"the kill landed elsewhere: {calls[-1].text[:200] if calls else 'before any call'}"]
    if not calls[-1].text.endswith("= ?"):
        return where, None, [f"the call was made: {calls[-1].text[:200]}"]
    return where, case.snapshot(), []


def trace_of(base, case):
    return os.path.join(base, "trace-" + os.path.basename(os.path.dirname(case.folder)))


def sweep_kills(tool, base):
    slots = Slots(tool, base, workers())
    problems, runs = [], 0
    for s in scenarios():
        x, h, f = s.events
        case = slots.take()
        prepare(case, s)
        calls, after = clean_trace(case, (s.before,), x, trace_of(base, case))
        slots.give(case)
        assert not differences(after[0], model(s.before, [x])), (s.title, differences(after[0], model(s.before, [x])))
        points = kill_points(calls)
        kept_before = kept_of(s.before)
        whole = {s.before.get(LIST), after[0][LIST]}
        allowed = outcomes(s, [x, f], [0])

        def one(case, p):
            where, left, bad = kill_run(case, (s.before,), x, p, calls, trace_of(base, case))
            if left is not None:
                bad += lists_whole(left[0], whole, kept_before)
                bad += after_event(case, f, allowed)
            return where, left, bad

        states = {}
        for where, left, bad in run_all(slots, [lambda c, p=p: one(c, p) for p in points]):
            problems += [f"{s.title}: {where}: {b}" for b in bad]
            if left is not None:
                states.setdefault(repr(left), (left, where))
        runs += len(points)

        # The healing event, from each distinct folder a kill left with an
        # earlier event to finish.
        to_heal = [(st, where) for st, where in states.values() if NOTE in st[0] or NEW in st[0]]
        whole_h = {o.get(LIST) for o in outcomes(s, [x, h], [0, 1])}
        allowed_h = outcomes(s, [x, h, f], [0, 1])
        heal_points = 0
        for st, where in to_heal:
            case = slots.take()
            hcalls, _ = clean_trace(case, st, h, trace_of(base, case))
            slots.give(case)
            hpoints = kill_points(hcalls)
            heal_points += len(hpoints)

            def heal(case, p, st=st, hcalls=hcalls):
                w, left, bad = kill_run(case, st, h, p, hcalls, trace_of(base, case))
                if left is not None:
                    bad += lists_whole(left[0], whole_h, kept_of(st[0]))
                    bad += after_event(case, f, allowed_h)
                return w, bad

            for w, bad in run_all(slots, [lambda c, p=p: heal(c, p) for p in hpoints]):
                problems += [f"{s.title}: the event {where}, then the healing event {w}: {b}" for b in bad]
        runs += heal_points
        print(f"kills, {s.title}: killed at {len(points)} calls, leaving {len(states)} distinct folders, "
              f"{len(to_heal)} with an event to finish; their healing events killed at {heal_points} calls", flush=True)
    more, undo_runs = sweep_undos(slots, base)
    return problems + more, runs + undo_runs


# Events whose run, keep or move fails, and the undo after it: scenario,
# what fails, the call that fails (its name, and which of the calls of that
# name in the failed run's trace) and how.
UNDOS = [
    ("new day", "the flush of its new list: the new list and the note removed", "fsync",
     lambda c: c.text.startswith("fsync(") and "<CASE/" + NEW + ">" in c.text, "EIO"),
    ("new day", "its keep: the new list and the note removed, the stamp put back", "link", lambda c: True, "EIO"),
    ("same day", "its move: the new list removed", "rename", lambda c: RENAME_ONTO_LIST.match(c.text), "EIO"),
    ("first event", "its move: the new list removed, the stamp it stored removed", "rename",
     lambda c: RENAME_ONTO_LIST.match(c.text), "EIO"),
]


def sweep_undos(slots, base):
    """Each event of UNDOS fails, and is killed at each call after the
    failure in turn: its undo cut off. At every kill the list is the one
    before; one more clean event leaves what a clean sequence without the
    failed event leaves."""
    problems, runs = [], 0
    by_title = {s.title: s for s in scenarios()}
    for title, what, name, pick, err in UNDOS:
        s = by_title[title]
        x, h, f = s.events
        case = slots.take()
        prepare(case, s)
        trace = trace_of(base, case)
        # Which call of that name fails: the first that PICK takes in a clean run.
        case.lay(s.before)
        status, out, said = case.run(*x, strace=["-y", "-o", trace])
        assert status == 0, (title, status, said)
        nth = next(c.nth for c in calls_of(trace, case.folder) if c.name == name and pick(c))
        fault = ["-y", "-e", f"inject={name}:error={err}:when={nth}"]
        case.lay(s.before)
        status, out, said = case.run(*x, strace=[*fault, "-o", trace])
        calls = calls_of(trace, case.folder)
        slots.give(case)
        assert status == 1 and said.count(b"\n") == 1 and b"the event is not recorded" in said, (title, what, status, said)
        at = next(i for i, c in enumerate(calls) if c.text.endswith("(INJECTED)"))
        # A kill at a call of that name would take the fault's place. Only a
        # flush may come again, and a kill there leaves what a kill at the
        # next call leaves: a flush changes nothing a kill can see.
        again = [c for c in calls[at + 1:] if c.name == name]
        assert name in ("fsync", "fdatasync") or not again, (title, what, "the undo calls " + name)
        points = [i for i in range(at + 1, len(calls)) if calls[i].name not in MEMORY and calls[i].name != name]
        allowed = outcomes(s, [x, f], [0], drop=[0])

        def one(case, p):
            w, left, bad = kill_run(case, (s.before,), x, p, calls, trace_of(base, case), fault)
            if left is not None:
                bad += lists_whole(left[0], {s.before.get(LIST)}, kept_of(s.before))
                bad += after_event(case, f, allowed)
            return w, bad

        for w, bad in run_all(slots, [lambda c, p=p: one(c, p) for p in points]):
            problems += [f"{title}, failing at {what}: {w}: {b}" for b in bad]
        runs += len(points)
        print(f"kills, {title}, failing at {what}: its undo killed at {len(points)} calls", flush=True)
    return problems, runs


OPENS = {"open", "openat", "creat"}
WRITES = {"write", "writev", "pwrite64", "pwritev"}


def errnos_for(name):
    if name in OPENS:
        return ["EACCES", "EIO"]
    if name in WRITES:
        return ["ENOSPC"]
    if name == "link":
        return ["EIO", "EPERM"]
    return ["EIO"]


def answered(call, err):
    """Why a failure of CALL with ERR may leave the event recorded: a
    failure the event answers (see above), or None."""
    if call.name == "link" and err == "EPERM":
        return "no hard links"
    # A lock file that can't be opened for writing is opened read-only.
    if call.name in ("open", "openat") and err in ("EACCES", "EPERM") and "O_RDWR" in call.text and (
            ".lock" in call.text or "O_NONBLOCK" in call.text):
        return "a read-only lock file"
    if any("_IO_file_doallocate" in f for f in call.stack):
        return "the C library's buffer look"
    if any("OS_IDENTIFY(" in f for f in call.stack):
        return "the same-file look"
    if any("OS_LIST_NAMES(" in f for f in call.stack):
        return "the listing of the own names"
    if call.name in ("write", "close") and call.first_arg().endswith(LOG + ">"):
        return "the log"
    # The name of the list whose day the rollover file keeps is written when
    # it can be; a later event names it.
    if OWNER in call.text:
        return "the rollover file's owner"
    return None


QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
PATH_CALLS = {"open", "openat", "creat", "stat", "lstat", "newfstatat", "statx", "access", "faccessat", "readlink",
              "readlinkat", "rename", "renameat", "renameat2", "link", "linkat", "unlink", "unlinkat", "mkdir", "mkdirat",
              "rmdir", "chdir", "chmod", "fchmodat", "chown", "fchownat", "lchown", "truncate", "getcwd"}


def on_its_files(call):
    """Whether CALL is made on a file of the case folder: a descriptor of
    one, or a path in it (relative ones are, once the event has entered
    it). The working folder's own annotation says nothing."""
    if call.name == "execve":
        return False
    text = call.text.replace("AT_FDCWD<CASE>", "AT_FDCWD")
    if re.search(r"\d<CASE", text):
        return True
    if call.name not in PATH_CALLS:
        return False
    paths = [p for p in QUOTED.findall(text)[:2] if p]
    return any(p.startswith("CASE") or not p.startswith("/") for p in paths)


def strace_can(*opts):
    p = subprocess.run([STRACE, "-f", "-qq", "-o", "/dev/null", *opts, "true"], capture_output=True)
    return p.returncode == 0


class FaultCase:
    def __init__(self, title, s, state, events, optional):
        self.title, self.s, self.state = title, s, state
        self.events = events  # from S's folder before: the failed event is the one before the last
        self.optional = optional  # which of them a clean sequence may lack


def fault_cases(slots, base):
    """The events whose calls fail in turn: the three scenarios' events, and
    the healing event after a new day's event killed after its stamp, its
    keep and its move."""
    out = []
    for s in scenarios():
        x, h, f = s.events
        case = slots.take()
        prepare(case, s)
        out.append(FaultCase(s.title, s, (s.before,), [x, f], [0]))
        if s.title == "new day":
            calls, _ = clean_trace(case, (s.before,), x, trace_of(base, case))
            at = {"its stamp": next(i for i, c in enumerate(calls) if c.name == "link"),
                  "its keep": next(i for i, c in enumerate(calls) if RENAME_ONTO_LIST.match(c.text)),
                  "its move": max(i for i, c in enumerate(calls) if c.name == "unlink")}
            for what, point in at.items():
                where, left, bad = kill_run(case, (s.before,), x, point, calls, trace_of(base, case))
                assert left is not None and not bad, (where, bad)
                out.append(FaultCase(f"healing a new day's event killed after {what}", s, left, [x, h, f], [0, 1]))
        slots.give(case)
    return out


def fault_run(case, fc, point, call, err, clean, rename_at, seccomp, trace):
    """Runs the event with CALL (the clean run's POINT) failing with ERR:
    what went wrong, and its status (and why, when 0)."""
    before = fc.state[0]
    case.lay(*fc.state)
    opts = ["-y", "-o", trace, "-e", f"trace={call.name}", "-e", f"inject={call.name}:error={err}:when={call.nth}"]
    status, out, said = case.run(*fc.events[-2], strace=(["--seccomp-bpf"] if seccomp else []) + opts)
    hit = [c for c in calls_of(trace, case.folder) if c.text.endswith("(INJECTED)")]
    if len(hit) != 1:
        return [f"the fault did not land once but {len(hit)} times"], "not landed"
    if hit[0].first_arg() != call.first_arg() and not hit[0].first_arg().startswith("0x"):
        return [f"the fault landed elsewhere: {hit[0].text[:160]}"], "not landed"
    files, links = case.snapshot()
    bad = [f"stdout {out[:100]!r}"] if out else []
    why = answered(call, err)
    if status == 0:
        if not why:
            bad.append("status 0 after the failure")
        # Recorded: a log that could not be written is told, and nothing else.
        if why == "the log" and not re.fullmatch(rb"rollover-record: the event is recorded, but its log \S*%s could not be "
                                                 rb"written: [^\n]+\n" % re.escape(LOG.encode()), said):
            bad.append(f"status 0 after a failed log, but stderr {said[:200]!r}")
        elif why != "the log" and said:
            bad.append(f"status 0, but stderr {said[:200]!r}")
        want = clean if why != "the log" else {n: (d if n != LOG else files.get(LOG)) for n, d in clean.items()}
        if why == "the rollover file's owner":
            want = {n: d for n, d in clean.items() if n != OWNER}
        if files != want:
            bad.append("status 0, but not the clean event's folder: " + "; ".join(differences(files, want)))
        bad += after_event(case, fc.events[-1], outcomes(fc.s, fc.events, fc.optional, keep=[len(fc.events) - 2]))
        return bad, f"0 ({why})"
    if status != 1:
        return bad + [f"status {status}: {said[:200]!r}"], str(status)
    if said.count(b"\n") != 1 or not said.endswith(b"\n"):
        bad.append(f"stderr is not one line: {said[:300]!r}")
    # The list as it was until a list is renamed over it, then whole.
    if point < rename_at:
        allowed = {before.get(LIST)}
    else:
        allowed = {before.get(LIST)} | {o.get(LIST) for o in outcomes(fc.s, fc.events[:-1], fc.optional)}
    bad += lists_whole(files, allowed, kept_of(before))
    if b"nothing was changed" in said:
        changed = [d for d in differences(files, before) if not d.split(" ")[0].endswith(".lock")]
        if changed:
            bad.append("it says nothing was changed, but " + "; ".join(changed))
    # An event that says it is not recorded leaves no note of its own, one
    # whose write or flush failed included: only the next event would heal
    # it, which may never come.
    if NOTE not in before and NOTE in files and b"the event is not recorded and the list is as it was" in said:
        bad.append("it says it is not recorded, but leaves its note")
    failed = len(fc.events) - 2
    if b"the next event finishes it" in said:
        allowed = outcomes(fc.s, fc.events, fc.optional, keep=[failed])
    elif b"the event is not recorded and the list is as it was" in said:
        allowed = outcomes(fc.s, fc.events, fc.optional, drop=[failed])
    else:
        allowed = outcomes(fc.s, fc.events, fc.optional)
    return bad + after_event(case, fc.events[-1], allowed), "1"


def sweep_faults(tool, base):
    slots = Slots(tool, base, workers())
    seccomp = strace_can("--seccomp-bpf", "-e", "trace=getpid")
    problems, runs = [], 0
    for fc in fault_cases(slots, base):
        event = fc.events[-2]
        case = slots.take()
        calls, clean = clean_trace(case, fc.state, event, trace_of(base, case), ["-y", "-k"])
        slots.give(case)
        if fc.state[0] is fc.s.before:
            assert not differences(clean[0], model(fc.s.before, [event])), (fc.title, "the clean event")
        own = [(i, c) for i, c in enumerate(calls) if on_its_files(c)]
        rename_at = next((i for i, c in enumerate(calls) if RENAME_ONTO_LIST.match(c.text)), len(calls))
        jobs = [(i, c, err) for i, c in own for err in errnos_for(c.name)]

        def one(case, i, c, err):
            return f"{c.name} #{c.nth} fails with {err} ({c.text[:100]})", fault_run(
                case, fc, i, c, err, clean[0], rename_at, seccomp, trace_of(base, case))

        results = run_all(slots, [lambda case, j=j: one(case, *j) for j in jobs])
        statuses = {}
        for what, (bad, status) in results:
            problems += [f"{fc.title}: {what}: {b}" for b in bad]
            statuses[status] = statuses.get(status, 0) + 1
        runs += len(jobs)
        print(f"faults, {fc.title}: {len(own)} calls on its files, failed in {len(jobs)} runs; status "
              + ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items())), flush=True)
    return problems, runs


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("kills", "faults"):
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[2])
    if not STRACE:
        sys.exit("strace is missing")
    os.umask(0o022)
    if sys.argv[1] == "faults" and not strace_can("-k"):
        print("faults: skipped: this strace has no stack traces (-k), without which the failures the event answers "
              "can't be told from the others")
        sys.exit(SKIPPED)
    base = workspace("rollover-record-sweeps-")
    try:
        problems, runs = sweep_kills(tool, base) if sys.argv[1] == "kills" else sweep_faults(tool, base)
    finally:
        shutil.rmtree(base)
    for p in problems:
        print("FAIL", p)
    print(f"{sys.argv[1]}: {runs} runs, {len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
