#!/usr/bin/env python3
"""Events per second on a share, run inside the VM of tests/shares/:

    SHARES_TEST=bench/shares_bench.py sh tests/shares/run.sh build/release/rollover-record [N]

(rollover beside it is the bare tool.)
In the VM, with the mounts of tests/shares/guest.sh (ROOT/n1, ROOT/n2
NFSv4.2; ROOT/local the VM's tmpfs, its local file system): N events from each of two machines at once into one list, against
N from one machine into a list on the local file system; and a single
event's time on the share against a bare `rollover` run of the same job
there. Prints the medians of three runs of each."""
import os
import statistics
import subprocess
import sys
import threading
import time

JOB = b"start\r\nstart done\r\nlist.txt\r\nlist.new\r\nrollover.dat\r\nrollover.log\r\n"
LIST = b"".join(b"line%03d some text of a list\r\n" % i for i in range(40))


def fresh(folder):
    os.makedirs(folder, exist_ok=True)
    for f in os.listdir(folder):
        os.unlink(os.path.join(folder, f))
    for name, data in (("job.txt", JOB), ("list.txt", LIST)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def events(recorder, folder, tag, n, failed):
    """N events one after another; the first that fails is told in FAILED
    and ends them (a thread's sys.exit would end the thread alone, unseen)."""
    for i in range(n):
        r = subprocess.run([recorder, os.path.join(folder, "job.txt"), f"{tag}{i:04d}", f"{tag}{i:04d} done"],
                           stdin=subprocess.DEVNULL, capture_output=True)
        if r.returncode != 0:
            failed.append(f"{tag}{i:04d} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
            return


def rate(recorder, views, n, round_):
    """Events per second with one machine per folder of VIEWS (views of one
    shared folder, or one folder), in a folder of its own for the round:
    files removed by one machine while the other still knows their names
    are no fair start."""
    folders = [os.path.join(v, "round%d" % round_) for v in views]
    fresh(folders[0])
    failed = []
    ts = [threading.Thread(target=events, args=(recorder, f, chr(ord("a") + i), n, failed)) for i, f in enumerate(folders)]
    t0 = time.monotonic()
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    took = time.monotonic() - t0
    if failed:
        sys.exit("; ".join(failed))
    # Read as an event reads it, its folder opened first: the client then
    # asks the server for the names anew (a name looked up before the last
    # event's move may still lead to the list that it replaced).
    for f in folders:
        os.listdir(f)
        got = open(os.path.join(f, "list.txt"), "rb").read().count(b" done\r\n")
        if got != n * len(folders):
            time.sleep(3)
            later = open(os.path.join(f, "list.txt"), "rb").read().count(b" done\r\n")
            sys.exit(f"{got} events in the list seen at {f} (3 s later {later}), not {n * len(folders)}")
    return n * len(folders) / took


def each(argv, folder, n):
    """The median time of one run of ARGV in FOLDER, N runs."""
    fresh(folder)
    times = []
    for _ in range(n):
        t0 = time.monotonic()
        r = subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True)
        times.append(time.monotonic() - t0)
        if r.returncode not in (0, 99):
            sys.exit(f"{argv} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
    return statistics.median(times)


def main():
    record, root = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    bare = os.path.join(os.path.dirname(record), "rollover")
    local = os.path.join(root, "local", "bench")
    for kind, a, b in (("NFSv4.2", "n1", "n2"),):
        fa, fb = os.path.join(root, a, "bench"), os.path.join(root, b, "bench")
        two = statistics.median(rate(record, [fa, fb], n, r) for r in range(3))
        one = statistics.median(rate(record, [local], n, r) for r in range(3))
        one_folder = os.path.join(fa, "each")
        event = statistics.median(each([record, "job.txt", "x", "x done"], one_folder, n) for _ in range(3))
        run = statistics.median(each([bare, "job.txt"], one_folder, n) for _ in range(3))
        print(f"{kind}: two machines {two:.1f} events/s on the share, one machine {one:.1f} events/s on the local tmpfs "
              f"({two / one:.2f} x); an event {event * 1000:.0f} ms, a bare rollover run {run * 1000:.0f} ms there "
              f"({event / run:.2f} x)", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
