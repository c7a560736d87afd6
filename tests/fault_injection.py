#!/usr/bin/env python3
"""Fails each I/O system call of a run in turn and checks what the tool
promises its calling job.

For each job below, a run without faults is traced with strace to list every
system call the run makes on its own files (calls of the dynamic loader and
on the C library's own files are not the tool's). The run is then repeated
once per such call, with that one call failing (ENOSPC for writes; EIO for
reads, flushes, closes and the rest; EACCES and EIO for opens), and checked:
  1. the job file and the data file are byte-identical afterwards;
  2. the status is 1, 98 or 99: no crash, no hang, nothing on the console;
  3. 98 or 99 is the fault-free run's status, with its new list and rollover
     file, and its log unless the failure hit the log's own writes;
  4. a failed call on the job file, the data file, the new list or the
     rollover file, other than a stat, ends the run with status 1: only the
     log's own failures leave the run's outcome as it was;
  5. on status 1 the rollover file holds every byte it held before, whatever
     call failed, the store's own write, flush and close included (one of
     eight bytes too: a store may cut it to its stamp only once the stamp is
     on the disk, and a put-back writes the stamp alone), and one that
     wasn't there is still not there; and when the log could be written,
     its last line names the failure.
     A new list that wasn't there before is not there either.
It also checks, on the trace of each run that stores a stamp, that the new
list is flushed to the disk and closed, and its folder flushed, before the
rollover file is opened for writing, and that the folder is flushed after a
store into a rollover file the run made; that a store whose put-back
fails too says so in the log; and, on a new list long enough for the run to
start its write-back on the way, that a failed start is a failed write.

    fault_injection.py ROLLOVER_WITH_TEST_CLOCK
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

NOON = 794145600  # 1995-03-02 12:00:00 UTC, stamp 95060
LIST = b"bob: out until 12:00\r\nalice: at lunch\r\ncarol: in a meeting\r\n"
BIG = 128 * 1024


def stamp(v):
    return (v & 0xFFFFFFFF).to_bytes(4, "little")


def job(data="data.txt"):
    return b"\r\n".join([b"alice", b"alice: back at 14:00", data.encode(), b"new.txt", b"rol.dat", b"log.txt"]) + b"\r\n"


def several_buffers():
    lines = []
    for i in range(9000):
        lines.append((b"alice %d" % i) if i % 20 == 0 else (b"line %d " % i) * 5)
    lines.insert(3000, b"x" * (BIG + 100))          # a kept line longer than the buffer
    lines.insert(6000, b"y" * (BIG + 100) + b"alice")  # a dropped one
    return b"\r\n".join(lines) + b"\r\n"


CASES = {
    "first run ever": {"job.txt": job(), "data.txt": LIST},
    "same day": {"job.txt": job(), "data.txt": LIST, "rol.dat": stamp(95060)},
    "rollover": {"job.txt": job(), "data.txt": LIST, "rol.dat": stamp(95059)},
    "rollover, eight-byte rollover file": {"job.txt": job(), "data.txt": LIST, "rol.dat": stamp(95059) + b"\x01\x02\x03\x04"},
    "three-byte rollover file": {"job.txt": job(), "data.txt": LIST, "rol.dat": b"\x01\x02\x03"},
    "missing data file": {"job.txt": job(), "rol.dat": stamp(95060)},
    "data file of several buffers": {"job.txt": job(), "data.txt": several_buffers(), "rol.dat": stamp(95060)},
    # Both longer than what the run writes, so that each must be cut first.
    "a new list and a log there before": {"job.txt": job(), "data.txt": LIST, "rol.dat": stamp(95059),
                                          "new.txt": b"an earlier new list\r\n" * 20, "log.txt": b"an earlier log\r\n" * 20},
}

FAILURE_LINE = re.compile(rb"^(unable to (open|read|write|restore):.*|unable to read the clock|Same file: .*)$")
CALL = re.compile(r"^(?:\d+\s+)?([a-z_0-9]+)\((.*)\)\s+=\s+(-?\d+|\?)")
WRITES = {"write", "writev", "pwrite64", "pwritev"}
OPENS = {"open", "openat", "creat"}
# Calls that only look: a failed one may leave the run to go on.
LOOKS = {"stat", "fstat", "lstat", "newfstatat", "statx", "readlink", "readlinkat", "getcwd"}
# The files whose every failed call is a failed run; the log's are not. "."
# is the case's folder, whose flush keeps the names of the files made there.
RUN_FILES = {"job.txt", "data.txt", "new.txt", "rol.dat", "."}


def lay(folder, files):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def snapshot(folder):
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, folder)] = f.read()
    return out


def run(tool, folder, strace_args=None, timeout=20):
    env = dict(os.environ, ROLLOVER_TEST_CLOCK=str(NOON), TZ="UTC")
    # LeakSanitizer can't run under ptrace; the rest of a sanitized build can.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    argv = [tool, "job.txt"]
    if strace_args is not None:
        argv = ["strace", "-f", "-qq"] + strace_args + ["--"] + argv
    p = subprocess.run(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return p.returncode, p.stdout + p.stderr


def own_calls(trace, folder):
    """(syscall, its count among calls of that name, the file it touched) for
    each call on the case's files, in order."""
    seen = {}
    calls = []
    with open(trace, errors="replace") as f:
        for line in f:
            m = CALL.match(line)
            if not m:
                continue
            # strace -y shows the working folder after AT_FDCWD: not a file the call is on.
            name, args = m.group(1), re.sub(r"AT_FDCWD<[^>]*>", "AT_FDCWD", m.group(2))
            seen[name] = seen.get(name, 0) + 1
            paths = re.findall(r"<([^>]*)>", args) + re.findall(r'"([^"]*)"', args)
            mine = [p for p in paths if p == folder or p.startswith(folder + "/") or (p and not p.startswith("/") and "\\" not in p)]
            # Strings that aren't paths: the bytes of reads and writes.
            if name in ("read", "write", "writev", "pread64"):
                mine = [p for p in re.findall(r"<([^>]*)>", args) if p.startswith(folder + "/")]
            if mine and name != "execve":
                calls.append((name, seen[name], "." if mine[0] == folder else os.path.basename(mine[0])))
    return calls


def order_problems(trace, folder, made):
    """On a trace of a run that stores a stamp: the new list's fsync and close,
    then the fsync of its folder, must come before the store opens the
    rollover file for writing; and when the run made the rollover file (MADE),
    the folder's fsync must follow the store's own."""
    steps = []
    call = r"^(?:\d+\s+)?"
    with open(trace, errors="replace") as f:
        for line in f:
            if re.search(rf"{call}fsync\(\d+<{re.escape(folder)}/new\.txt>\)\s+= 0", line):
                steps.append("fsync")
            elif re.search(rf"{call}close\(\d+<{re.escape(folder)}/new\.txt>\)\s+= 0", line):
                steps.append("close")
            elif re.search(rf"{call}fsync\(\d+<{re.escape(folder)}>\)\s+= 0", line):
                steps.append("folder fsync")
            elif re.search(rf"{call}fsync\(\d+<{re.escape(folder)}/rol\.dat>\)\s+= 0", line):
                steps.append("store fsync")
            elif re.search(rf'{call}openat\(.*"rol\.dat", O_WRONLY', line):
                steps.append("open")
    want = ["fsync", "close", "folder fsync", "open", "store fsync"] + (["folder fsync"] if made else [])
    if steps != want:
        return [f"the new list's flush, close and folder flush, then the store: found {steps}, not {want}"]
    return []


def nth_call(trace, folder, name, target):
    """Which call of NAME, counted as strace counts them, is the first on the
    file TARGET of the folder."""
    for call, nth, on in own_calls(trace, folder):
        if call == name and on == target:
            return nth
    raise AssertionError(f"no {name} on {target} in the trace")


def put_back_fails(tool, base):
    """A rollover whose store fails, its flush of the rollover file, and whose
    put-back then fails too: every fsync from the store's on, or the
    put-back's own write, the one after the store's. The log must say both,
    and the run end with status 1."""
    clean = os.path.join(base, "clean")
    os.mkdir(clean)
    lay(clean, CASES["rollover"])
    trace = os.path.join(base, "trace")
    run(tool, clean, ["-y", "-o", trace])
    fsync = nth_call(trace, clean, "fsync", "rol.dat")
    write = nth_call(trace, clean, "write", "rol.dat")
    shutil.rmtree(clean)
    problems = []
    for what, faults in [
        ("every fsync from the store's on", [f"inject=fsync:error=EIO:when={fsync}+"]),
        ("the store's fsync, then the put-back's write",
         [f"inject=fsync:error=EIO:when={fsync}", f"inject=write:error=ENOSPC:when={write + 1}"]),
    ]:
        folder = os.path.join(base, "put back")
        os.mkdir(folder)
        lay(folder, CASES["rollover"])
        status, said = run(tool, folder, ["-o", "/dev/null"] + [a for f in faults for a in ("-e", f)])
        log = snapshot(folder).get("log.txt", b"")
        shutil.rmtree(folder)
        want = b"unable to write:rol.dat\r\nunable to restore:rol.dat\r\n"
        if status != 1 or said or not log.endswith(want):
            problems.append(f"store and put-back both fail, {what}: status {status}, console {said[:200]!r}, log {log!r}")
    return problems


def writeback_fails(tool, base):
    """A new list of more than 8 MiB, whose writing asks the system to start
    the write-back as it goes (sync_file_range on Linux): a request that
    fails is a failed write; one that a file can't take (EINVAL, ENOSYS,
    ESPIPE) changes nothing. The sweep's own cases are too small to make one."""
    line = b"bob: a line of the list, long enough to fill a few blocks\r\n"
    files = {"job.txt": job(), "data.txt": line * (9 * 2**20 // len(line)), "rol.dat": stamp(95060)}
    clean = os.path.join(base, "clean")
    os.mkdir(clean)
    lay(clean, files)
    trace = os.path.join(base, "trace")
    status0, _ = run(tool, clean, ["-y", "-o", trace])
    expect = snapshot(clean)
    shutil.rmtree(clean)
    problems = []
    if status0 != 99 or not any(c[0] == "sync_file_range" and c[2] == "new.txt" for c in own_calls(trace, base + "/clean")):
        return [f"a list of 9 MiB: status {status0}, or no sync_file_range on the new list"]
    for err in ("EIO", "ENOSPC", "EINVAL", "ENOSYS", "ESPIPE"):
        folder = os.path.join(base, "run")
        os.mkdir(folder)
        lay(folder, files)
        status, said = run(tool, folder, ["-o", "/dev/null", "-e", f"inject=sync_file_range:error={err}:when=1"])
        after = snapshot(folder)
        shutil.rmtree(folder)
        ignored = err in ("EINVAL", "ENOSYS", "ESPIPE")
        if said or (ignored and (status, after) != (99, expect)):
            problems.append(f"the write-back's start fails with {err}: status {status}, console {said[:200]!r}, not the fault-free run")
        if not ignored and (status != 1 or "new.txt" in after or after.get("rol.dat") != files["rol.dat"]
                            or not after.get("log.txt", b"").endswith(b"unable to write:new.txt\r\n")):
            problems.append(f"the write-back's start fails with {err}: status {status}, files {sorted(after)}, log {after.get('log.txt')!r}")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    if not shutil.which("strace"):
        sys.exit("strace is missing")
    checked = 0
    problems = []
    outcomes = {}
    base = tempfile.mkdtemp(prefix="rollover-faults-")
    for title, files in CASES.items():
        clean = os.path.join(base, "clean")
        os.mkdir(clean)
        lay(clean, files)
        trace = os.path.join(base, "trace")
        status0, said = run(tool, clean, ["-y", "-o", trace])
        assert status0 in (98, 99) and not said, (title, status0, said)
        expect = snapshot(clean)
        calls = own_calls(trace, clean)
        if expect.get("rol.dat") != files.get("rol.dat"):
            problems += [f"{title}: {p}" for p in order_problems(trace, clean, "rol.dat" not in files)]
        shutil.rmtree(clean)
        for name, nth, target in calls:
            errnos = ["EACCES", "EIO"] if name in OPENS else ["ENOSPC"] if name in WRITES else ["EIO"]
            for err in errnos:
                what = f"{title}: {name} #{nth} on {target} fails with {err}"
                folder = os.path.join(base, "run")
                os.mkdir(folder)
                lay(folder, files)
                try:
                    status, said = run(tool, folder, ["-o", "/dev/null", "-e", f"inject={name}:error={err}:when={nth}"])
                except subprocess.TimeoutExpired:
                    status, said = "hang", b""
                after = snapshot(folder)
                bad = []
                for f in ("job.txt", "data.txt"):
                    if after.get(f) != files.get(f):
                        bad.append(f"{f} changed")
                if status not in (1, 98, 99):
                    bad.append(f"status {status}")
                if said:
                    bad.append(f"console: {said[:200]!r}")
                hit_log = target == "log.txt"
                if target in RUN_FILES and name not in LOOKS and status != 1:
                    bad.append(f"status {status}: a failed {name} on {target} is a failed run")
                if status in (98, 99):
                    if status != status0:
                        bad.append(f"status {status}, without the fault {status0}")
                    for f in ("new.txt", "rol.dat") + (() if hit_log else ("log.txt",)):
                        if after.get(f) != expect.get(f):
                            bad.append(f"{f} differs from the fault-free run's")
                elif status == 1:
                    before, now = files.get("rol.dat"), after.get("rol.dat")
                    if now != before:
                        bad.append(f"rollover file {now!r}, before {before!r}")
                    if "new.txt" not in files and "new.txt" in after and not after.get("log.txt", b"").endswith(b"unable to restore:new.txt\r\n"):
                        bad.append("the new list this run made is left")
                    log = after.get("log.txt")
                    # A log as it was before is not this run's: it stopped before it.
                    if log is not None and not hit_log and log != files.get("log.txt"):
                        last = log.rstrip(b"\r\n").split(b"\r\n")[-1]
                        if not FAILURE_LINE.match(last):
                            bad.append(f"log's last line {last!r} names no failure")
                checked += 1
                outcomes[status] = outcomes.get(status, 0) + 1
                if bad:
                    problems.append(what + ": " + "; ".join(bad))
                shutil.rmtree(folder)
    problems += put_back_fails(tool, base)
    problems += writeback_fails(tool, base)
    shutil.rmtree(base)
    if not outcomes.get(1):
        problems.append("no failure took effect: is strace injecting faults?")
    for p in problems:
        print("FAIL", p)
    print("statuses:", ", ".join(f"{k}: {v} runs" for k, v in sorted(outcomes.items(), key=str)))
    print(f"fault injection: {checked} runs checked, each with one failing system call, {len(problems)} broke the promise")
    print(f"{checked - len(problems)} passed, {len(problems)} failed")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
