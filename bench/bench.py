#!/usr/bin/env python3
"""Times the list rebuild against cat and grep -vF, and measures peak memory.

Makes a reproducible data file (CR LF lines of 10 to 200 bytes, about 5% of
them holding the entry name; with --lf, the same lines with bare LF ends, as
a Unix editor saves them), then times, interleaved round by round and
quoting medians:
  rollover on the carry-over path (the rollover file holds 0x7fffffff, so no
  run ever rolls over), cat data > out, LC_ALL=C grep -vF -e NAME data > out,
  each writing over the output of the round before, and rollover and cat
  again with their output removed before each run (fresh), beside a plain
  read/write copy (dd bs=128K, fresh), which any program that looks at the
  bytes must at least do, and the same copy flushed to the disk at its end
  (dd conv=fsync, fresh), since rollover flushes its new list.
It checks that the new list is grep -vF's output with CR LF line ends and the
entry text after it, prints the ratios and each command's peak RSS, then the
peak RSS of rollover on more data files (64 MiB, 2 GiB, one line of 100 MiB),
and times a small job (a 20-line data file) as a whole process against cat.

Then the scan's worst shape, side by side with grep -vF in the same rounds:
lines of 198 `a` with CR LF ends, and a NAME of 253 `a` and `ba`, which the
scan's filter (the name's first, second and last bytes) lets through at
every byte; 64 MiB unless --worst tells (0 leaves it out).

With --against, another build of rollover (an earlier commit's, say) runs in
the same rounds, both ways, so that two builds are compared on one machine
at one time.

On tmpfs (--work /dev/shm/…) a flush costs nothing, and cat is the peer.

    bench/bench.py [--size MIB] [--rounds N] [--rollover PATH] [--against PATH] [--work DIR] [--lf] [--quick]
                   [--worst MIB]
"""
import argparse
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

NAME = b"alice"
TIME = "/usr/bin/time"  # GNU time, Debian's package time
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def make_data(path, mib, seed=1995, end=b"\r\n"):
    """Lines of 10 to 200 bytes with their line end, about 5% holding NAME."""
    want = mib << 20
    if os.path.exists(path) and os.path.getsize(path) == want:
        return
    rnd = random.Random(seed)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(4096)]
    chunk = bytearray()
    # One 8 MiB block of lines, written again with a rotating start, keeps
    # making the file fast and the file the same on every machine.
    while len(chunk) < 8 << 20:
        length = rnd.randint(10, 200) - 2
        line = bytearray()
        while len(line) < length:
            line += rnd.choice(words) + b" "
        line = line[:length]
        if rnd.random() < 0.05:
            at = rnd.randint(0, length - len(NAME))
            line[at:at + len(NAME)] = NAME
        chunk += line + end
    with open(path, "wb") as f:
        written = 0
        k = 0
        while written < want:
            cut = chunk.find(b"\n", (k * 7919) % len(chunk)) + 1
            piece = chunk[cut:] + chunk[:cut]
            piece = piece[:want - written]
            if written + len(piece) == want:
                piece = piece[:-len(end)] + end  # the file ends with a whole line
            f.write(piece)
            written += len(piece)
            k += 1


def run(argv, stdout_path=None, env=None, fresh=None):
    """Seconds of wall time of one process, its output file opened within them, and its exit status.
    FRESH names an output removed before the clock starts."""
    if fresh and os.path.exists(fresh):
        os.remove(fresh)
    start = time.perf_counter()
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    p = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
    code = p.wait()
    if stdout_path:
        out.close()
    return time.perf_counter() - start, code


def peak_rss(argv, stdout_path=None, env=None):
    """Peak RSS in KiB, as GNU time reports it: a small launcher, so that the
    figure is the command's own and not this script's, which a forked child
    would share until it runs the command."""
    report = os.path.join(os.path.dirname(stdout_path or "/tmp/x"), "rss")
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    subprocess.run([TIME, "-f", "%M", "-o", report] + argv, stdout=out, stderr=subprocess.DEVNULL, env=env)
    if stdout_path:
        out.close()
    with open(report) as f:
        return int(f.read().split()[-1])


def job(work, data, tag, name=NAME):
    """A job whose rollover file forces the carry-over path on every run."""
    jobfile = os.path.join(work, tag + ".job")
    with open(os.path.join(work, tag + ".rol"), "wb") as f:
        f.write((0x7FFFFFFF).to_bytes(4, "little"))
    with open(jobfile, "wb") as f:
        f.write(b"\r\n".join([name, b"alice: back at 14:00", data.encode(), os.path.join(work, tag + ".new").encode(),
                              os.path.join(work, tag + ".rol").encode(), os.path.join(work, tag + ".log").encode()]) + b"\r\n")
    return jobfile


def check(code, what):
    if code != 99:
        sys.exit(f"{what}: exit status {code}, expected 99")


def digest(path, crlf=False, tail=b""):
    """SHA-256 of a file's bytes, with every bare LF made CR LF when CRLF, then TAIL."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 22)
            if not block:
                break
            h.update(block.replace(b"\n", b"\r\n") if crlf else block)
    h.update(tail)
    return h.hexdigest()


# The scan's worst shape: every byte of these lines passes its filter for
# this name, and each place agrees with the name for as long as the line goes.
WORST_LINE = b"a" * 198 + b"\r\n"
WORST_NAME = b"a" * 253 + b"ba"


def worst_shape(a, tool, other, env):
    """Times rollover on the worst shape against grep -vF of the same name, in the same rounds."""
    data = os.path.join(a.work, f"worst-{a.worst}M.txt")
    want = a.worst << 20
    if not (os.path.exists(data) and os.path.getsize(data) == want):
        with open(data, "wb") as f:
            block = WORST_LINE * ((1 << 20) // len(WORST_LINE))
            written = 0
            while written + len(block) <= want:
                f.write(block)
                written += len(block)
            rest = want - written
            f.write(b"a" * (rest - 2) + b"\r\n")
    jobfile = job(a.work, data, "worst", WORST_NAME)
    new = os.path.join(a.work, "worst.new")
    out = os.path.join(a.work, "out")
    # This build after the other, so that the new list checked below is its own.
    commands = {}
    if other:
        commands["against"] = [other, jobfile]
    commands.update({"rollover": [tool, jobfile], "grep -vF": ["grep", "-vF", "-e", WORST_NAME.decode(), data]})
    times = {k: [] for k in commands}
    for _ in range(a.rounds):
        for k, argv in commands.items():
            # Each writes over its output of the round before, as in the first table's rollover / grep -vF.
            s, code = run(argv, out if k == "grep -vF" else None, env=env)
            if k != "grep -vF":
                check(code, f"worst shape, {k}")
            times[k].append(s)
    # The lines are kept, CR LF and all: grep's output is the new list but its entry text.
    if digest(new) != digest(out, tail=b"alice: back at 14:00\r\n"):
        sys.exit("worst shape: the new list is not grep -vF's output and the entry text")
    med = {k: statistics.median(v) for k, v in times.items()}
    print(f"the scan's worst shape, {a.worst} MiB of lines of 198 a, NAME of 253 a and ba, median of {a.rounds} interleaved rounds:")
    for k in commands:
        print(f"  {k:18} {med[k]:7.3f} s")
    print(f"  rollover / grep -vF            = {med['rollover'] / med['grep -vF']:.2f}")
    if other:
        print(f"  rollover / against             = {med['rollover'] / med['against']:.2f}   ({a.against})")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--size", type=int, default=512, help="MiB of the timed data file (512)")
    ap.add_argument("--rounds", type=int, default=7, help="rounds of the timed commands (7)")
    ap.add_argument("--rollover", default=os.path.join(ROOT, "build", "release", "rollover"))
    ap.add_argument("--against", help="another build of rollover, timed in the same rounds")
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench"))
    ap.add_argument("--lf", action="store_true", help="data with bare LF line ends")
    ap.add_argument("--quick", action="store_true", help="skip the 2 GiB and 100 MiB-line memory runs")
    ap.add_argument("--worst", type=int, default=64, help="MiB of the scan's worst shape (64; 0 leaves it out)")
    a = ap.parse_args()

    if not os.path.exists(TIME):
        sys.exit(f"{TIME} is missing: apt-get install time")
    if not os.path.exists(a.rollover):
        subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    tool = os.path.abspath(a.rollover)
    os.makedirs(a.work, exist_ok=True)
    kind = "lf" if a.lf else "crlf"
    data = os.path.join(a.work, f"data-{a.size}M-{kind}.txt")
    make_data(data, a.size, end=b"\n" if a.lf else b"\r\n")
    out = os.path.join(a.work, "out")
    big = job(a.work, data, "big")
    new = os.path.join(a.work, "big.new")
    env = dict(os.environ, LC_ALL="C")

    commands = {}
    if a.against:
        other = os.path.abspath(a.against)
        commands["against"] = ([other, big], None, None)
        commands["against, fresh"] = ([other, big], None, new)
    # This build after the other, so that the new list checked below is its own.
    commands.update({
        "rollover": ([tool, big], None, None),
        "rollover, fresh": ([tool, big], None, new),
        "cat": (["cat", data], out, None),
        "cat, fresh": (["cat", data], out, out),
        "dd, fresh": (["dd", f"if={data}", f"of={out}", "bs=128K", "status=none"], None, out),
        "dd flushed, fresh": (["dd", f"if={data}", f"of={out}", "bs=128K", "conv=fsync", "status=none"], None, out),
        "grep -vF": (["grep", "-vF", "-e", NAME.decode(), data], out, None),
    })
    times = {k: [] for k in commands}
    for _ in range(a.rounds):
        for k, (argv, to, fresh) in commands.items():
            s, code = run(argv, to, env=env, fresh=fresh)
            if k.startswith(("rollover", "against")):
                check(code, k)
            times[k].append(s)
    # grep ran last in the round, so out holds its output.
    if digest(new) != digest(out, crlf=a.lf, tail=b"alice: back at 14:00\r\n"):
        sys.exit("the new list is not grep -vF's output and the entry text")
    rss = {k: peak_rss(argv, to and out, env=env) for k, (argv, to, _) in commands.items()}
    med = {k: statistics.median(v) for k, v in times.items()}
    ends = "bare LF" if a.lf else "CR LF"
    print(f"list rebuild of {a.size} MiB of {ends} lines in {a.work}, median of {a.rounds} interleaved rounds:")
    for k in commands:
        print(f"  {k:18} {med[k]:7.3f} s   peak RSS {rss[k] / 1024:6.1f} MiB")
    print("  the new list is grep -vF's output with CR LF line ends, then the entry text")
    print(f"  rollover / cat                 = {med['rollover'] / med['cat']:.2f}")
    print(f"  rollover / cat, both fresh     = {med['rollover, fresh'] / med['cat, fresh']:.2f}")
    print(f"  rollover / dd, both fresh      = {med['rollover, fresh'] / med['dd, fresh']:.2f}")
    print(f"  rollover / dd flushed, fresh   = {med['rollover, fresh'] / med['dd flushed, fresh']:.2f}")
    print(f"  rollover / grep -vF            = {med['rollover'] / med['grep -vF']:.2f}")
    if a.against:
        print(f"  rollover / against             = {med['rollover'] / med['against']:.2f}   ({a.against})")
        print(f"  rollover / against, both fresh = {med['rollover, fresh'] / med['against, fresh']:.2f}")

    print("peak RSS of rollover on other data files:")
    extra = [("64 MiB", 64)]
    if not a.quick:
        extra += [("2 GiB", 2048)]
    for label, mib in extra:
        path = os.path.join(a.work, f"data-{mib}M-{kind}.txt")
        make_data(path, mib, end=b"\n" if a.lf else b"\r\n")
        argv = [tool, job(a.work, path, f"m{mib}")]
        s, code = run(argv)
        check(code, label)
        m = peak_rss(argv)
        print(f"  {label:14} {m / 1024:6.1f} MiB  ({s:.2f} s)")
    if not a.quick:
        path = os.path.join(a.work, "one-line-100M.txt")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                for _ in range(100):
                    f.write(b"x" * (1 << 20))
                f.write(b"\r\n")
        argv = [tool, job(a.work, path, "line")]
        s, code = run(argv)
        check(code, "one line")
        m = peak_rss(argv)
        print(f"  {'one 100 MiB line':14} {m / 1024:6.1f} MiB  ({s:.2f} s)")
        for p in (os.path.join(a.work, "m2048.new"), os.path.join(a.work, "line.new")):
            os.remove(p)  # 2 GiB: gone before the next run

    small = os.path.join(a.work, "small.txt")
    with open(small, "wb") as f:
        for i in range(20):
            f.write(b"bob: entry %d of the day\r\n" % i if i % 5 else b"alice: entry %d\r\n" % i)
    sj = job(a.work, small, "small")
    n = 25 * a.rounds
    st = {"rollover": [], "cat": [], "against": []}
    for _ in range(n):
        s, code = run([tool, sj])
        check(code, "small job")
        st["rollover"].append(s)
        st["cat"].append(run(["cat", small], out)[0])
        if a.against:
            s, code = run([other, sj])
            check(code, "small job, against")
            st["against"].append(s)
    r, c = statistics.median(st["rollover"]), statistics.median(st["cat"])
    print(f"small job (20 lines), whole process, median of {n}:")
    print(f"  rollover {r * 1000:.2f} ms   cat {c * 1000:.2f} ms   ratio {r / c:.2f}")
    if a.against:
        o = statistics.median(st["against"])
        print(f"  against {o * 1000:.2f} ms   rollover / against {r / o:.2f}")
    if a.worst > 0:
        worst_shape(a, tool, other if a.against else None, env)
    # Only the data files stay, for the next run.
    for name in os.listdir(a.work):
        if name == "out" or name.endswith(".new"):
            os.remove(os.path.join(a.work, name))


if __name__ == "__main__":
    main()
