#!/usr/bin/env python3
"""Fifty events at once through one job file, across a day change, some of
them killed.

    record_burst.py ROLLOVER_RECORD_WITH_TEST_CLOCK [ROUNDS]

Each round starts from a list of one event of 2 March 1995 ("start done")
and starts fifty events together, ev01 to ev50 (each its own NAME, of one
width, since a NAME drops every line it occurs in; TEXT "evNN done"), the odd
ones with the clock of 2 March, the even ones with the clock of 3 March.
Ten of them, chosen by the round's seed, get SIGKILL: five a moment (up to
3 ms, chosen by the seed) after they are seen holding their locks
(/proc/locks), so in the middle of their work, and five a moment (up to
10 ms) after as many others as the seed says have ended. Where the kill lands
in the event depends on the machine; one that has ended by then is not
killed.
Then one more event ("final done", 3 March) runs alone. It must exit 0, and
  - every event that exited 0 is in the list or the kept list exactly once,
    a killed one at most once, and nothing else is in them but "start done"
    (the kept list's first line) and "final done" (the list's last);
  - the finished day is kept once, as list.txt.1995-03-02, and holds no
    event of 3 March;
  - each is CR LF lines, and nothing else is left in the folder but the job
    file, the rollover file (3 March's stamp), the log and the four locks.
An event that is not killed must exit 0, saying at most that it waits.
One more round runs while the lock files are removed over and over (a
cleanup by a pattern): the same must hold.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

from record_common import DAY1, DAY2, JOB, LIST, LOCKS, LOG, OWNER, ROL, Case, bare_env, lines_of, model, stamp_bytes, workspace

EVENTS = 50
KILLED = 10
WAITING = b"rollover-record: waiting for the lock "


def clock_of(i):
    """The test clock of event I: the two days alternate."""
    return DAY1 if i % 2 else DAY2


def lock_holders():
    """The processes that hold a flock, from /proc/locks (Linux)."""
    try:
        with open("/proc/locks") as f:
            return {int(l.split()[4]) for l in f if l.split()[1] == "FLOCK"}
    except OSError:
        return set()


def round_of(case, seed, remover=False):
    """One round: its problems, what became of the events, and how many of
    the killed held locks when killed, and were killed once their entry was
    in."""
    case.lay(model({"job.txt": JOB}, [(DAY1, "start", "start done")]))
    rng = random.Random(seed)
    doomed = rng.sample(range(1, EVENTS + 1), KILLED)
    # The first half of them are killed once they are seen holding their
    # locks (in the middle of the event), the others once so many others
    # have ended; each a little after that: the kills spread over the burst
    # however fast the machine is.
    when = {i: (n < KILLED // 2, rng.randrange(EVENTS - KILLED), rng.uniform(0.0, 0.003 if n < KILLED // 2 else 0.01))
            for n, i in enumerate(doomed)}
    procs = {}
    # A cleanup (rm -f *.lock, find -delete) that removes the lock files
    # while the events run, over and over.
    stop = threading.Event()

    def remove_locks():
        while not stop.is_set():
            for n in LOCKS:
                try:
                    os.remove(os.path.join(case.folder, n))
                except FileNotFoundError:
                    pass
            time.sleep(0.0002)

    if remover:
        threading.Thread(target=remove_locks, daemon=True).start()
    for i in range(1, EVENTS + 1):
        clock = clock_of(i)
        procs[i] = subprocess.Popen(case.argv("ev%02d" % i, "ev%02d done" % i), cwd=case.away, env=bare_env(clock),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    due, holding = {}, set()
    while True:
        ended = sum(1 for p in procs.values() if p.poll() is not None)
        if ended == EVENTS:
            break
        now = time.monotonic()
        holders = lock_holders()
        for i in doomed:
            locked, after, pause = when[i]
            if i not in due and (procs[i].pid in holders if locked else ended >= after):
                due[i] = now + pause
            if i in due and 0 < due[i] <= now:
                if procs[i].returncode is None and procs[i].pid in lock_holders():
                    holding.add(i)
                procs[i].send_signal(signal.SIGKILL)  # nothing when it has ended
                due[i] = 0
        time.sleep(0.0005)
    stop.set()
    results = {}
    for i, p in procs.items():
        out, err = p.communicate(timeout=120)
        results[i] = (p.returncode, out, err)
    problems = []
    for i, (status, out, err) in results.items():
        # An event of the earlier day that comes after one of the later day
        # finds a stamp later than its clock, and says so.
        said = [l for l in err.splitlines() if not l.startswith(WAITING) and not (
            clock_of(i) == DAY1 and l.startswith(b"rollover-record: the event is recorded, but the rollover file ")
            and b"later than today's" in l)]
        if status != 0 and not (status == -9 and i in when):
            problems.append(f"ev{i:02d} exits {status}: {(out + err)[:200]!r}")
        elif status == 0 and (out or said):
            problems.append(f"ev{i:02d} exits 0 but says {(out + err)[:200]!r}")
    status, out, err = case.run(DAY2, "final", "final done")
    if status != 0 or out or err:
        return problems + [f"the event after them exits {status}: {(out + err)[:200]!r}"], results, (0, 0)
    files, links = case.snapshot()
    kept = LIST + ".1995-03-02"
    expected_names = {"job.txt", LIST, kept, ROL, LOG, OWNER, *LOCKS}
    if set(files) != expected_names or links:
        problems.append(f"the folder holds {sorted(files)}, names as one file {links}")
    if files.get(ROL) != stamp_bytes(95061) or files.get("job.txt") != JOB:
        problems.append(f"rollover file {files.get(ROL)!r}, job file {files.get('job.txt')!r}")
    day1, day2 = lines_of(files.get(kept)), lines_of(files.get(LIST))
    for n, lines in ((kept, day1), (LIST, day2)):
        if files.get(n) != b"".join(l + b"\r\n" for l in lines):
            problems.append(f"{n} is not CR LF lines: {files.get(n)!r:.200}")
    if day1[:1] != [b"start done"] or day2[-1:] != [b"final done"]:
        problems.append(f"the kept list starts {day1[:1]}, the list ends {day2[-1:]}")
    entries = day1[1:] + day2[:-1]
    for i in range(1, EVENTS + 1):
        n = entries.count(b"ev%02d done" % i)
        if n > 1 or (n == 0 and results[i][0] == 0):
            problems.append(f"ev{i:02d} (status {results[i][0]}) is in the lists {n} times")
    strays = [l for l in entries if not (len(l) == 9 and l.startswith(b"ev") and l.endswith(b" done")
                                         and 1 <= int(l[2:4]) <= EVENTS)]
    if strays:
        problems.append(f"lines no event wrote: {strays[:5]}")
    late = [l for l in day1 if l.startswith(b"ev") and int(l[2:4]) % 2 == 0]
    if late:
        problems.append(f"events of 3 March in the kept list of 2 March: {late}")
    landed = sum(1 for i, (status, _, _) in results.items() if status == -9 and entries.count(b"ev%02d done" % i))
    return problems, results, (len(holding & {i for i, r in results.items() if r[0] == -9}), landed)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 1
    os.umask(0o022)
    base = workspace("rollover-record-burst-")
    case = Case(tool, os.path.join(base, "case"), os.path.join(base, "away"))
    failed = 0
    try:
        # The last round with the lock files removed over and over.
        for r in range(1, rounds + 2):
            problems, results, (held, landed) = round_of(case, r, remover=r > rounds)
            killed = sum(1 for s, _, _ in results.values() if s == -9)
            kept = sum(1 for s, _, _ in results.values() if s == 0)
            print(f"burst, round {r} (seed {r}){', the locks removed meanwhile' if r > rounds else ''}: {EVENTS} events, {killed} killed ({held} holding locks, {landed} once their entry "
                  f"was in), "
                  f"{kept} exited 0, {len(problems)} problems", flush=True)
            for p in problems:
                print("FAIL", f"round {r}:", p)
            failed += bool(problems)
    finally:
        shutil.rmtree(base)
    print(f"burst: {rounds} rounds, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
