#!/usr/bin/env python3
"""Events of two machines at once on one list on a share.

    shares_test.py RECORDER_WITH_TEST_CLOCK ROOT STEP...

ROOT holds the mounts, one folder each (tests/shares/guest.sh mounts them in
the VM); each mount stands for one client machine. The steps:

  days:A:B:DAYS:EACH:SEED   DAYS days; on each, the machines A and B start
                            together and record EACH events each, one after
                            another, with that day's clock (so the first of
                            each day's events races the other machine's to
                            start the new day, and the second often comes
                            right after the other machine started it); about
                            one event in six is killed (SIGKILL) at a moment
                            the seed chooses, up to 1.2 times an event's
                            time. Then one event from A, the last day's.
  refuse:A:OPTION           an event on the mount A, mounted with OPTION, is
                            refused with one line that names OPTION, and the
                            folder is left as it was.

A days step passes when every event that exited 0 is in its day's list
exactly once (the list for the stored stamp's day, the kept list
list.txt.DAY for each earlier one), a killed event at most once, every event
that was not killed exited 0 (none refused for a lock held too long: they
wait up to 300 s), no day's list holds a line of another day or one that is
no event's, and nothing is left in the folder but the job file, the list,
the kept lists, the rollover file, the log and the locks. Prints what it
found and how long it took; exits 1 on a fault.
"""
import calendar
import os
import random
import statistics
import subprocess
import sys
import threading
import time

JOB = b"start\r\nstart done\r\nlist.txt\r\nlist.new\r\nrollover.dat\r\nrollover.log\r\n"
FIRST = calendar.timegm((2026, 12, 1, 9, 0, 0))  # the first day's clock
DAY = 86400
KEPT = {"job.txt", "list.txt", "rollover.dat", "rollover.log"}
# The locks, and the name of the list whose day the rollover file keeps.
LOCKS = {".list.txt.lock", ".list.new.lock", ".rollover.dat.lock", ".rollover.log.lock", ".rollover.dat.owner"}


def day_of(clock):
    return time.strftime("%Y-%m-%d", time.gmtime(clock))


def start(recorder, folder, name, clock):
    env = {"PATH": "/usr/bin:/bin", "TZ": "UTC", "ROLLOVER_TEST_CLOCK": str(clock)}
    return subprocess.Popen([recorder, "--wait", "300", os.path.join(folder, "job.txt"), name, name + " done"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(p):
    out, err = p.communicate()
    return p.returncode, (out + err).decode(errors="replace")


def lines_of(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    return [l.decode() for l in data.split(b"\r\n") if l]


def fresh(folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "job.txt"), "wb") as f:
        f.write(JOB)


def stored_day(folder):
    with open(os.path.join(folder, "rollover.dat"), "rb") as f:
        stamp = int.from_bytes(f.read()[:4], "little", signed=True)
    return day_of(calendar.timegm((1900 + stamp // 1000, 1, 1, 9, 0, 0)) + DAY * (stamp % 1000))


def check(folder, events):
    """The faults in FOLDER after EVENTS: [(name, day, status, said, killed)]."""
    faults = []
    for name, day, rc, said, killed in events:
        if not killed and rc != 0:
            faults.append(f"{name} ({day}) was not killed but exited {rc}: {said.strip()[:300]}")
        elif rc == 0 and said:
            faults.append(f"{name} ({day}) exited 0 but said: {said.strip()[:300]}")
    days = sorted({e[1] for e in events})
    last = stored_day(folder)
    if last != days[-1]:
        faults.append(f"the stored stamp is of {last}, not of the last day {days[-1]}")
    lists = {d: lines_of(os.path.join(folder, "list.txt" if d == last else "list.txt." + d)) for d in days}
    for name, day, rc, said, killed in events:
        n = lists[day].count(name + " done")
        if (rc == 0 and n != 1) or n > 1:
            where = [d for d in lists if d != day and name + " done" in lists[d]]
            faults.append(f"{name} ({day}) exited {rc}{' killed' if killed else ''} and is in its day's list {n} times"
                          + (f", and in the list of {where}" if where else ""))
    ours = {(e[0] + " done", e[1]) for e in events}
    for d in days:
        strays = [l for l in lists[d] if (l, d) not in ours and l != "start done"]
        if strays:
            faults.append(f"the list of {d} holds lines of other days or of no event: {strays[:5]}")
    expected = KEPT | LOCKS | {"list.txt." + d for d in days if d < last}
    extra = sorted(set(os.listdir(folder)) - expected)
    if extra:
        faults.append("left in the folder: " + ", ".join(extra))
    return faults, lists


def days_step(recorder, root, a, b, days, each, seed):
    for m in (a, b):
        if not os.path.ismount(os.path.join(root, m)):
            return [f"{m} is not mounted"], None
    name = f"days-{a}-{b}-{days}x{each}-{seed}"
    folder_a, folder_b = os.path.join(root, a, name), os.path.join(root, b, name)
    fresh(folder_a)
    rng = random.Random(seed)
    # How long an event takes here: kills fall anywhere in 0..1.2 times that.
    spans = []
    for i in range(3):
        t0 = time.monotonic()
        rc, said = finish(start(recorder, folder_b if i % 2 else folder_a, f"w{i}", FIRST - DAY))
        spans.append(time.monotonic() - t0)
        if rc != 0:
            return [f"the warm-up event w{i} exited {rc}: {said.strip()[:300]}"], None
    span = statistics.median(spans)
    # The kills chosen up front, so that a seed gives the same plan.
    plan = {(m, d, k): (rng.random() < 1 / 6, rng.uniform(0, 1.2 * span)) for m in (a, b) for d in range(days) for k in range(each)}
    events = [(f"w{i}", day_of(FIRST - DAY), 0, "", False) for i in range(3)]
    guard = threading.Lock()
    gate = threading.Barrier(2)

    def machine(tag, m, folder):
        for d in range(days):
            gate.wait()
            for k in range(each):
                name = f"{tag}{d:03d}e{k}"
                clock = FIRST + d * DAY + k
                p = start(recorder, folder, name, clock)
                doomed, after = plan[(m, d, k)]
                killed = False
                if doomed:
                    time.sleep(after)
                    if p.poll() is None:
                        p.kill()
                        killed = True
                rc, said = finish(p)
                with guard:
                    events.append((name, day_of(clock), rc, said, killed and rc < 0))
    t0 = time.monotonic()
    threads = [threading.Thread(target=machine, args=("a", a, folder_a)), threading.Thread(target=machine, args=("b", b, folder_b))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    rc, said = finish(start(recorder, folder_a, "final", FIRST + (days - 1) * DAY + each + 1))
    events.append(("final", day_of(FIRST + (days - 1) * DAY), rc, said, False))
    took = time.monotonic() - t0
    faults, lists = check(folder_a, events)
    killed = sum(e[4] for e in events)
    recorded = sum(e[2] == 0 for e in events)
    print(f"days {a}/{b}, {each} events a machine a day: {len(events)} events ({recorded} exited 0, {killed} killed) over {days + 1} days in {took:.1f} s, "
          f"an event alone {span * 1000:.0f} ms; {sum(len(l) for l in lists.values())} lines in {len(lists)} lists")
    if faults:
        # What the folder holds, to tell the fault by.
        for f in sorted(os.listdir(folder_a)):
            st = os.lstat(os.path.join(folder_a, f))
            lines = lines_of(os.path.join(folder_a, f)) if f.startswith("list.txt") else []
            print(f"  {f}: {st.st_size} bytes, inode {st.st_ino}, {st.st_nlink} links"
                  + (f", {len(lines)} lines: {' '.join(l.split()[0] for l in lines)}" if lines else ""))
    return faults, took


def refuse_step(recorder, root, a, option):
    if not os.path.ismount(os.path.join(root, a)):
        return [f"{a} is not mounted"]
    folder = os.path.join(root, a, "refused-" + a)
    fresh(folder)
    before = sorted(os.listdir(folder))
    rc, said = finish(start(recorder, folder, "x", FIRST))
    faults = []
    if rc != 1 or said.count("\n") != 1 or option not in said:
        faults.append(f"an event on a mount with {option} exited {rc} and said {said!r}: not one line naming {option}")
    if sorted(os.listdir(folder)) != before:
        faults.append(f"the refused event left {sorted(os.listdir(folder))}")
    print(f"refuse {a} ({option}): exit {rc}: {said.strip()}")
    return faults


def main():
    recorder, root = sys.argv[1:3]
    failed = 0
    for step in sys.argv[3:]:
        kind, *args = step.split(":")
        if kind == "days":
            faults, _ = days_step(recorder, root, args[0], args[1], int(args[2]), int(args[3]), int(args[4]))
        else:
            faults = refuse_step(recorder, root, args[0], args[1])
        for f in faults[:20]:
            print("  FAULT: " + f)
        if len(faults) > 20:
            print(f"  ... and {len(faults) - 20} more")
        print(f"{step}: {'passed' if not faults else f'{len(faults)} faults'}", flush=True)
        failed += bool(faults)
    print(f"shares: {len(sys.argv) - 3 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
