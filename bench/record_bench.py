#!/usr/bin/env python3
"""Times one event of rollover-record against one bare run of rollover on
the same job, both with their flushes, on the same disk.

A small list (20 lines) and a job file are laid out in WORK. Round by round,
interleaved, it times as whole processes:
  rollover JOBFILE           the bare run: the new list is written and flushed,
                             the stamp stored when it must be, nothing moved;
  rollover-record JOBFILE    one event: the locks, the same run, the move of the
                             new list over the list and its flushes;
each on the same day as the stored stamp and on a new day (the clock a day
later each round, which makes the event keep the finished list and write
its note), then on the same day again with a year of kept lists (365)
beside the list, as a folder holds them where no --keep prunes them. In
the same rounds it times bench/event_floor.cpp (built with c++ when there
is one): the writes, names and flushes of the same event and nothing else,
the floor of what the event's files need of the disk. It uses the test-clock builds of both, so that the day can be
set; they are the shipped code with another clock. It prints the medians,
the ratio, and the flushes (fsync, fdatasync, sync_file_range) and the
system calls each makes, counted by strace. Then it times `--keep 3` over KEPT kept lists (10,000),
an event that removes all but three of them, as a whole process.

    bench/record_bench.py [--rounds N] [--work DIR] [--build DIR] [--kept KEPT] [--against BUILD]

With --against, the event of another test build (an earlier commit's) is
timed in the same rounds too, in a folder of its own, against the same bare
run.

With --at-once, it times instead EVENTS events (10) on one list started
together against the same events one after another, each round on a fresh
copy of the list, interleaved, and quotes the medians and ranges of the
whole bursts and of their ratio; with --against, the recorder of another
build in the same rounds. Then it counts, under strace, the flock calls and
the pauses the burst's events make in all.

    bench/record_bench.py --at-once [--events N] [--rounds N] [--against BUILD]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DAY = 86400
START = 1798200000  # 2026-12-25, a little after 12:00 UTC
LIST = b"".join(b"bob: entry %d of the day\r\n" % i if i % 5 else b"alice: entry %d\r\n" % i for i in range(20))


def lay(folder, kept=0):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i in range(kept):
        day = time.gmtime(START - (i + 1) * DAY)
        with open(os.path.join(folder, "list.txt.%04d-%02d-%02d" % (day.tm_year, day.tm_mon, day.tm_mday)), "wb") as f:
            f.write(b"a finished day\r\n")
    with open(os.path.join(folder, "job.txt"), "wb") as f:
        f.write(b"alice\r\nalice: back at 14:00\r\nlist.txt\r\nlist.new\r\nrollover.dat\r\nrollover.log\r\n")
    with open(os.path.join(folder, "list.txt"), "wb") as f:
        f.write(LIST)


def run(argv, clock, cwd):
    env = {"TZ": "UTC", "ROLLOVER_TEST_CLOCK": str(clock), "PATH": "/usr/bin:/bin"}
    start = time.perf_counter()
    code = subprocess.call(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, code


def calls(argv, clock, cwd):
    """The flushes (fsync, fdatasync, sync_file_range) and all the system
    calls the run makes, counted by strace."""
    env = {"TZ": "UTC", "ROLLOVER_TEST_CLOCK": str(clock), "PATH": "/usr/bin:/bin"}
    out = subprocess.run(["strace", "-f", "-c"] + argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True).stderr
    n = total = 0
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[-1] in ("fsync", "fdatasync", "sync_file_range"):
            n += int(parts[3])
        if parts and parts[-1] == "total":
            total = int(parts[3])
    return n, total


def burst(rec, folder, clock, events, together):
    """Runs EVENTS events of REC on a fresh list in FOLDER, all started at
    once (TOGETHER) or one after another: the seconds the burst took."""
    lay(folder)
    run([rec, "job.txt"], clock, folder)
    env = {"TZ": "UTC", "ROLLOVER_TEST_CLOCK": str(clock), "PATH": "/usr/bin:/bin"}
    argvs = [[rec, "job.txt", "ev%02d" % i, "ev%02d: in" % i] for i in range(events)]
    start = time.perf_counter()
    if together:
        ps = [subprocess.Popen(a, env=env, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL) for a in argvs]
        codes = [p.wait() for p in ps]
    else:
        codes = [subprocess.call(a, env=env, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL) for a in argvs]
    took = time.perf_counter() - start
    with open(os.path.join(folder, "list.txt"), "rb") as f:
        entries = [line for line in f.read().split(b"\r\n") if line.startswith(b"ev")]
    if codes != [0] * events or sorted(entries) != [b"ev%02d: in" % i for i in range(events)]:
        sys.exit(f"{rec}: statuses {codes}, entries {entries}")
    return took


def burst_calls(rec, folder, clock, events):
    """The flock calls and the pauses (nanosleep, clock_nanosleep) that
    EVENTS events started at once make in all, each under strace -c."""
    lay(folder)
    run([rec, "job.txt"], clock, folder)
    env = {"TZ": "UTC", "ROLLOVER_TEST_CLOCK": str(clock), "PATH": "/usr/bin:/bin"}
    outs = [os.path.join(folder, "calls.%d" % i) for i in range(events)]
    ps = [subprocess.Popen(["strace", "-c", "-o", outs[i], "-e", "trace=flock,nanosleep,clock_nanosleep", rec, "job.txt",
                            "ev%02d" % i, "ev%02d: in" % i], env=env, cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for i in range(events)]
    for p in ps:
        p.wait()
    n = {"flock": 0, "failed flock": 0, "pauses": 0}
    for out in outs:
        with open(out) as f:
            for line in f:
                parts = line.split()
                if parts and parts[-1] == "flock":
                    n["flock"] += int(parts[3])
                    n["failed flock"] += int(parts[4]) if len(parts) == 6 else 0
                elif parts and parts[-1] in ("nanosleep", "clock_nanosleep"):
                    n["pauses"] += int(parts[3])
        os.remove(out)
    return n


def at_once(a, rec, other):
    recs = {"this build": rec}
    if other:
        recs["against"] = other
    took = {(k, m): [] for k in recs for m in ("at once", "in a row")}
    folder = os.path.join(a.work, "burst")
    for _ in range(a.rounds):
        for k, r in recs.items():
            for m in ("in a row", "at once"):
                took[(k, m)].append(burst(r, folder, START, a.events, m == "at once"))

    def spread(v):
        return f"{statistics.median(v) * 1000:7.1f} ms ({min(v) * 1000:.1f} to {max(v) * 1000:.1f})"

    print(f"{a.events} events on one list in {a.work}, {a.rounds} interleaved rounds, median (lowest to highest):")
    for k, r in recs.items():
        ratios = [x / y for x, y in zip(took[(k, "at once")], took[(k, "in a row")])]
        print(f"  {k} ({r}):")
        print(f"    in a row {spread(took[(k, 'in a row')])}   at once {spread(took[(k, 'at once')])}   "
              f"at once / in a row {statistics.median(ratios):.2f} ({min(ratios):.2f} to {max(ratios):.2f})")
        if shutil.which("strace"):
            n = burst_calls(r, folder, START, a.events)
            print(f"    at once, under strace: {n['flock']} flock calls, {n['failed flock']} of them failed, "
                  f"{n['pauses']} pauses")


def build_floor(work):
    """bench/event_floor.cpp built into WORK with c++, or None without one."""
    cxx = shutil.which("c++") or shutil.which("g++")
    if not cxx:
        return None
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "event_floor")
    subprocess.run([cxx, "-O2", "-o", out, os.path.join(HERE, "event_floor.cpp")], check=True)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=101, help="rounds (101)")
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench-record"))
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "test"), help="the test build (build/test)")
    ap.add_argument("--kept", type=int, default=10000, help="kept lists that --keep 3 prunes (10000)")
    ap.add_argument("--against", help="another test build, whose event is timed in the same rounds")
    ap.add_argument("--at-once", action="store_true", help="EVENTS events at once against the same in a row")
    ap.add_argument("--events", type=int, default=10, help="events of a burst (10)")
    a = ap.parse_args()
    tool = os.path.join(a.build, "tests", "rollover-clock")
    rec = os.path.join(a.build, "tests", "rollover-record-clock")
    other = os.path.join(a.against, "tests", "rollover-record-clock") if a.against else None
    for p in (tool, rec, other):
        if p and not os.path.exists(p):
            sys.exit(f"{p} is missing: cmake --workflow --preset test")
    if a.at_once:
        at_once(a, rec, other)
        return
    bare, event, against, floor = (os.path.join(a.work, n) for n in ("bare", "event", "against", "floor"))
    timed = [("rollover", bare, [tool, "job.txt"], (98, 99)), ("rollover-record", event, [rec, "job.txt"], (0,))]
    if other:
        timed.append(("against", against, [other, "job.txt"], (0,)))
    floor_program = build_floor(a.work)
    if floor_program:
        timed.append(("flushes alone", floor, [floor_program], (0,)))
    results = {}
    counts = {}
    for day in ("same day", "new day", "a year kept"):
        clock = START
        # A first run of each stores the stamp, so that the rounds find one.
        for k, folder, argv, _ in timed:
            lay(folder, 365 if day == "a year kept" else 0)
            if k == "flushes alone":
                argv[1:] = ["new" if day == "new day" else "same"]
                with open(os.path.join(folder, "rollover.dat"), "wb") as f:
                    f.write(b"\x96\xed\x01\x00")
            else:
                run(argv, clock, folder)
        times = {k: [] for k, _, _, _ in timed}
        for _ in range(a.rounds):
            if day == "new day":
                clock += DAY
            for k, folder, argv, want in timed:
                s, code = run(argv, clock, folder)
                if code not in want:
                    sys.exit(f"{k}, {day}: exit status {code}")
                times[k].append(s)
        results[day] = {k: statistics.median(v) for k, v in times.items()}
        if shutil.which("strace"):
            clock += DAY if day == "new day" else 0
            counts[day] = [calls(argv, clock, folder) for k, folder, argv, _ in timed if k != "flushes alone"]
    print(f"one event against one bare run of a 20-line list in {a.work}, median of {a.rounds} interleaved rounds"
          " (a year kept: the same day, 365 kept lists beside the list):")
    for day, med in results.items():
        r, e = med["rollover"], med["rollover-record"]
        line = f"  {day:11} rollover {r * 1000:6.2f} ms   rollover-record {e * 1000:6.2f} ms   ratio {e / r:.2f}"
        if day in counts:
            (fr, cr), (fe, ce) = counts[day][:2]
            line += f"   flushes {fr} and {fe}   system calls {cr} and {ce}"
        print(line)
        if other:
            o = med["against"]
            line = f"  {day:11} against {a.against}: rollover-record {o * 1000:6.2f} ms   ratio {o / r:.2f}"
            if day in counts:
                line += f"   system calls {counts[day][2][1]}"
            print(line)
        if floor_program:
            f = med["flushes alone"]
            print(f"  {day:11} flushes alone (bench/event_floor.cpp) {f * 1000:6.2f} ms   ratio {f / r:.2f}")
    # --keep 3 over many kept lists: one listing counts them, the next finds
    # the oldest to remove.
    prune = os.path.join(a.work, "prune")
    lay(prune)
    run([rec, "job.txt"], START, prune)
    for i in range(a.kept):
        day = time.gmtime(START - (i + 2) * DAY)
        with open(os.path.join(prune, "list.txt.%04d-%02d-%02d" % (day.tm_year, day.tm_mon, day.tm_mday)), "wb") as f:
            f.write(b"a finished day\r\n")
    s, code = run([rec, "--keep", "3", "job.txt"], START, prune)
    left = sorted(n for n in os.listdir(prune) if n.startswith("list.txt.2"))
    if code != 0 or len(left) != 3:
        sys.exit(f"--keep 3: exit status {code}, {len(left)} kept lists left")
    print(f"  --keep 3 over {a.kept} kept lists: {s:.3f} s, the three newest left ({left[0]} to {left[-1]})")


if __name__ == "__main__":
    main()
