#!/usr/bin/env python3
"""What a power cut can leave of an event, and the next event on each.

    record_powercut.py ROLLOVER_RECORD_WITH_TEST_CLOCK

For each of three events (the first of a new day, whose finished list is
kept as .2 since a hand took its name; one of the same day that replaces a
line; the first event ever), and for the event after that new day's event
cut after its keep when the list and the new list are gone (its note and its
kept list all there is: it makes the kept list the list again, puts the
stamp back and keeps that list anew), and for the three events again with
the new list in a folder of its own (sub/list.new), the event is traced (strace -f -y) and its
operations on the files of its folder kept: create, truncate, write (file,
offset, bytes), rename, link, unlink, mkdir, fsync or fdatasync of a file or
of the folder, sync. Replaying them all onto the folder as it was before the
event must give exactly the folder the event left (names, bytes and which
names are one file), or the recording is incomplete.

A crash at point k (0 to all of them) means operations 0..k-1 were issued.
Which of them reached the disk, in three models:
  ordered: name operations and truncates as a prefix in program order; an
    fsync of anything makes everything before it durable; a file's writes
    since then all together or not at all (a new file without them empty).
  dirsync: a name operation durable only once its folder has been fsynced
    (a rename from one folder to another: both); since then each folder's
    name operations as a prefix, in order, one on two folders in both
    prefixes or in neither; a file's writes and truncates durable once that
    file is fsynced, since then any prefix of them.
  weak: as dirsync, but the name operations not yet durable in any subset,
    landing in any order.
Every state is built exactly, none sampled: for each k every prefix length,
every subset of the files whose writes may be lost, every prefix of each
file's writes, every subset and order of the name operations the model
allows. A name operation that needs a name no landed operation made (a
rename of a file whose create didn't land) doesn't land either: it could
only have been replayed onto nothing. States that give one folder run once.

On each distinct folder the next event (a new entry, the same day) must exit
0, silent, and leave exactly what a clean sequence of events leaves with or
without the cut event (every file byte for byte but the log, which must be
the next event's: its first and last lines). It runs first on a copy of the
folder laid at another path (cp -a), which must heal its own files and leave
the original byte for byte, then on the original (a note names the files
below its folder from there, the new list in a subfolder too). This holds
the list to a clean
sequence's, the finished day's kept list to that day's lines whenever the
list no longer holds them, and every kept list to what it held.
"""
import os
import re
import shutil
import subprocess
import sys

from record_common import (FOLDER, HERE, LIST, NEW, NOTE, STRACE, Case, Slots, after_event, differences, kept_of, lay,
                           outcomes, prepare, run_all, scenarios, snapshot, workers, workspace)

CALL = re.compile(r"^(?:\d+\s+)?([a-z_0-9]+)\((.*)\)\s+=\s+(-?\d+)(?:<([^>]*)>)?")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"(\.\.\.)?')
FD_PATH = re.compile(r"^(-?\d+|AT_FDCWD)<([^>]*)>")
ESCAPES = {"n": 10, "r": 13, "t": 9, "v": 11, "f": 12, "\\": 92, '"': 34, "'": 39}

NAME_OPS = {"create", "rename", "link", "unlink", "mkdir"}
DATA_OPS = {"write", "trunc"}


def unescape(s):
    out, i = bytearray(), 0
    while i < len(s):
        c = s[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
        elif s[i + 1] == "x":
            out.append(int(s[i + 2:i + 4], 16))
            i += 4
        elif s[i + 1] in ESCAPES:
            out.append(ESCAPES[s[i + 1]])
            i += 2
        else:
            m = re.match(r"[0-7]{1,3}", s[i + 1:])
            out.append(int(m.group(0), 8))
            i += 1 + len(m.group(0))
    return bytes(out)


class Recording:
    """The operations of one event on the files of FOLDER, replayable onto
    its folder before: each (kind, ...) with inodes as numbers."""

    def __init__(self, folder, before, links, start_cwd):
        self.folder = folder
        self.ops = []
        self.names = {}  # name -> inode, as the event goes
        self.data = {}  # inode -> bytes before the event
        self.inodes = 0
        self.folders = {n for n, d in before.items() if d == FOLDER}  # its subfolders: the event makes none
        group = {n: g[0] for g in links for n in g}
        for n in sorted(set(before) - self.folders):
            first = group.get(n, n)
            if first in self.names:
                self.names[n] = self.names[first]
                continue
            self.names[n] = self.new_inode()
            self.data[self.names[n]] = before[n].replace(HERE, os.fsencode(folder))
        self.start = dict(self.names)
        self.fds = {}  # fd -> [inode or ("folder", its name), offset]
        self.cwd = start_cwd

    def new_inode(self):
        self.inodes += 1
        return self.inodes

    def name_of(self, path, dirfd=None):
        """The name in the folder that PATH gives (its path from the folder,
        when in a subfolder), or None when it is elsewhere; "" for the folder
        itself."""
        if not path.startswith("/"):
            path = os.path.join(dirfd if dirfd else self.cwd, path)
        path = os.path.normpath(path)
        if path == self.folder:
            return ""
        return path[len(self.folder) + 1:] if path.startswith(self.folder + "/") else None

    def feed(self, line):
        m = CALL.match(line)
        if not m or int(m.group(3)) < 0:
            return
        name, args, ret, ret_path = m.group(1), m.group(2), int(m.group(3)), m.group(4)
        strings = [(unescape(s), bool(cut)) for s, cut in STRING.findall(args)]
        fd_m = FD_PATH.match(args)
        fd = fd_m.group(1) if fd_m else None
        dirfd = fd_m.group(2) if fd_m and fd == "AT_FDCWD" else None
        if name == "chdir":
            self.cwd = os.path.normpath(os.path.join(self.cwd, os.fsdecode(strings[0][0])))
        elif name in ("open", "openat", "creat"):
            n = self.name_of(os.fsdecode(strings[0][0]), dirfd if name == "openat" else None)
            if n is None:
                return
            if n == "" or n in self.folders:
                self.fds[str(ret)] = [("folder", n), 0]
                return
            creat = name == "creat" or "O_CREAT" in args
            if n not in self.names:
                assert creat, line
                self.names[n] = self.new_inode()
                self.data[self.names[n]] = b""
                self.ops.append(("create", n, self.names[n]))
            elif "O_TRUNC" in args or name == "creat":
                self.ops.append(("trunc", self.names[n], 0))
            self.fds[str(ret)] = [self.names[n], 0]
        elif name in ("write", "pwrite64"):
            if fd not in self.fds:
                return
            data, cut = strings[0]
            assert not cut and len(data) >= ret, line
            entry = self.fds[fd]
            at = int(args.rsplit(",", 1)[1]) if name == "pwrite64" else entry[1]
            self.ops.append(("write", entry[0], at, data[:ret]))
            if name == "write":
                entry[1] += ret
        elif name == "lseek" and fd in self.fds:
            self.fds[fd][1] = ret
        elif name == "ftruncate" and fd in self.fds:
            self.ops.append(("trunc", self.fds[fd][0], int(args.rsplit(",", 1)[1])))
        elif name in ("rename", "renameat", "renameat2", "link", "linkat"):
            dirs = re.findall(r"(?:AT_FDCWD|\d+)<([^>]*)>", args) if name.endswith(("at", "at2")) else [None, None]
            a = self.name_of(os.fsdecode(strings[0][0]), dirs[0])
            b = self.name_of(os.fsdecode(strings[1][0]), dirs[1] if len(dirs) > 1 else None)
            if a is None and b is None:
                return
            assert a and b, line  # one end outside the folder: not replayable here
            kind = "rename" if name.startswith("rename") else "link"
            self.ops.append((kind, a, b))
            if kind == "rename":
                self.names[b] = self.names.pop(a)
            else:
                self.names[b] = self.names[a]
        elif name in ("unlink", "unlinkat", "rmdir", "mkdir", "mkdirat", "truncate"):
            n = self.name_of(os.fsdecode(strings[0][0]), dirfd)
            if n is None:
                return
            assert name in ("unlink", "unlinkat") and "AT_REMOVEDIR" not in args, line  # no folders made here
            self.ops.append(("unlink", n))
            del self.names[n]
        elif name in ("fsync", "fdatasync") and fd in self.fds:
            target = self.fds[fd][0]
            self.ops.append(("fsyncdir", target[1]) if isinstance(target, tuple) else ("fsync", target))
        elif name in ("sync", "syncfs"):
            self.ops.append(("sync",))
        elif name == "close" and fd in self.fds:
            del self.fds[fd]
        elif fd in self.fds and name in ("writev", "pwritev", "fallocate", "copy_file_range", "sendfile", "mmap", "dup",
                                         "dup2", "dup3"):
            raise AssertionError("an operation the replay doesn't know: " + line)


def apply_name_op(names, op):
    """NAMES after OP, or None when OP can't land on them."""
    kind = op[0]
    if kind == "create":
        if op[1] in names:
            return None
        return {**names, op[1]: op[2]}
    if kind == "rename":
        if op[1] not in names:
            return None
        out = dict(names)
        out[op[2]] = out.pop(op[1])
        return out
    if kind == "link":
        if op[1] not in names or op[2] in names:
            return None
        return {**names, op[2]: names[op[1]]}
    if kind == "unlink":
        if op[1] not in names:
            return None
        out = dict(names)
        del out[op[1]]
        return out
    raise AssertionError(op)


def names_in_order(start, ops):
    names = dict(start)
    for op in ops:
        names = apply_name_op(names, op) or names
    return names


def names_any_order(start, ops):
    """Every NAMES that some subset of OPS, landing in some order, leaves."""
    seen, out = set(), {}
    stack = [(frozenset(), start)]
    while stack:
        done, names = stack.pop()
        key = (done, tuple(sorted(names.items())))
        if key in seen:
            continue
        seen.add(key)
        out[tuple(sorted(names.items()))] = names
        for i, op in enumerate(ops):
            if i not in done:
                after = apply_name_op(names, op)
                if after is not None:
                    stack.append((done | {i}, after))
    return list(out.values())


def contents(rec, data_ops):
    """inode -> bytes once DATA_OPS (in program order) have landed."""
    data = {i: bytearray(d) for i, d in rec.data.items()}
    for op in data_ops:
        d = data[op[1]]
        if op[0] == "trunc":
            del d[op[2]:]
            d.extend(b"\0" * (op[2] - len(d)))
        else:
            at, b = op[2], op[3]
            d.extend(b"\0" * max(0, at - len(d)))
            d[at:at + len(b)] = b
    return data


def folder_of(rec, names, data):
    """The folder a state gives: (name, bytes) pairs in order, and the names
    that are one file."""
    files = {n: bytes(data[i]).replace(os.fsencode(rec.folder), HERE) for n, i in names.items()}
    files.update((n, FOLDER) for n in rec.folders)
    groups = {}
    for n, i in names.items():
        groups.setdefault(i, []).append(n)
    links = tuple(sorted(tuple(sorted(g)) for g in groups.values() if len(g) > 1))
    return tuple(sorted(files.items())), links


def prefixes(seq):
    return [seq[:p] for p in range(len(seq) + 1)]


def product(choices):
    out = [[]]
    for c in choices:
        out = [a + list(b) for a in out for b in c]
    return out


def folders_of(op):
    """The folders whose names a name operation changes."""
    return {os.path.dirname(n) for n in op[1:3] if isinstance(n, str)}


def name_states(rec, issued, model_name):
    """Every NAMES the name operations of ISSUED can leave under the
    dirsync or the weak model. An operation is durable once each folder it
    changes has been flushed since (or a sync came); until then, in each of
    those folders, the folder's pending operations land as a prefix in
    program order (dirsync) or as any subset in any order (weak). An
    operation on two folders lands in both or in neither."""
    last = {}
    for i, op in issued:
        if op[0] == "fsyncdir":
            last[op[1]] = i
        elif op[0] == "sync":
            last[None] = i

    def flushed(i, f):
        return max(last.get(f, -1), last.get(None, -1)) > i

    name_ops = [(i, op) for i, op in issued if op[0] in NAME_OPS]
    durable = [(i, op) for i, op in name_ops if all(flushed(i, f) for f in folders_of(op))]
    pending = [(i, op) for i, op in name_ops if not all(flushed(i, f) for f in folders_of(op))]
    if model_name == "weak":
        return names_any_order(names_in_order(rec.start, [op for i, op in durable]), [op for i, op in pending])
    by_folder = {}
    for i, op in pending:
        for f in sorted(folders_of(op)):
            if not flushed(i, f):
                by_folder.setdefault(f, []).append(i)
    folders = sorted(by_folder)
    out = {}
    for lengths in product([[[n] for n in range(len(by_folder[f]) + 1)] for f in folders]):
        chosen = [set(by_folder[f][:n]) for f, n in zip(folders, lengths)]
        landed = {i for i, op in pending if all(i in c for f, c in zip(folders, chosen) if i in by_folder[f])}
        if any(set(by_folder[f]) & landed != c for f, c in zip(folders, chosen)):
            continue  # an operation on two folders in one's prefix, not the other's
        names = names_in_order(rec.start, [op for i, op in name_ops if i in landed or (i, op) in durable])
        out[tuple(sorted(names.items()))] = names
    return list(out.values())


def crash_states(rec, model_name):
    """Every folder a crash can leave under MODEL_NAME: (files, links) -> the
    crash points that give it."""
    ops = rec.ops
    states = {}
    for k in range(len(ops) + 1):
        issued = list(enumerate(ops[:k]))
        syncs = [i for i, op in issued if op[0] in ("fsync", "fsyncdir", "sync")]
        if model_name == "ordered":
            last = syncs[-1] if syncs else -1
            meta = [(i, op) for i, op in issued if op[0] in NAME_OPS or op[0] == "trunc"]
            durable = [x for x in meta if x[0] < last]
            pending = [x for x in meta if x[0] > last]
            writes = [(i, op) for i, op in issued if op[0] == "write"]
            lost = sorted({op[1] for i, op in writes if i > last})
            for p in range(len(pending) + 1):
                landed_meta = durable + pending[:p]
                names = names_in_order(rec.start, [op for i, op in landed_meta if op[0] in NAME_OPS])
                for mask in range(1 << len(lost)):
                    gone = {lost[j] for j in range(len(lost)) if mask >> j & 1}
                    landed = sorted([x for x in landed_meta if x[1][0] == "trunc"] +
                                    [x for x in writes if x[0] < last or x[1][1] not in gone])
                    states.setdefault(folder_of(rec, names, contents(rec, [op for i, op in landed])), []).append(k)
            continue
        names_left = name_states(rec, issued, model_name)
        # Each file's writes and truncates: durable up to its last fsync,
        # then any prefix.
        per_file = {}
        for i, op in issued:
            if op[0] in DATA_OPS:
                per_file.setdefault(op[1], []).append((i, op))
        choices = []
        for ino, dops in sorted(per_file.items()):
            synced = [i for i, op in issued if (op[0] == "fsync" and op[1] == ino) or op[0] == "sync"]
            last = synced[-1] if synced else -1
            fixed = [x for x in dops if x[0] < last]
            rest = [x for x in dops if x[0] > last]
            choices.append([fixed + pre for pre in prefixes(rest)])
        for names in names_left:
            for pick in product(choices):
                data = contents(rec, [op for i, op in sorted(pick)])
                states.setdefault(folder_of(rec, names, data), []).append(k)
    return states


def record(case, row, trace):
    """The swept event's operations, checked to replay onto the folder
    before into the folder it left."""
    case.lay(*row.start)
    status, out, err = case.run(*row.events[0], strace=["-y", "-x", "-s", "65536", "-o", trace])
    assert status == 0 and not out and not err, (row.title, status, err)
    after = snapshot(case.folder)
    rec = Recording(case.folder, row.start[0], row.start[1], case.away)
    with open(trace, errors="surrogateescape") as f:
        for line in f:
            rec.feed(line)
    names = names_in_order(rec.start, [op for op in rec.ops if op[0] in NAME_OPS])
    replayed = folder_of(rec, names, contents(rec, [op for op in rec.ops if op[0] in DATA_OPS]))
    assert dict(replayed[0]) == after[0] and list(replayed[1]) == after[1], (
        row.title, "the recording replays to another folder", differences(dict(replayed[0]), after[0]), replayed[1],
        after[1])
    return rec


class Row:
    """An event of scenario S swept: the folder it starts from (files,
    links), the folder a clean sequence starts from (S's before: the same,
    or the one its healing gives), and the event with the next one."""

    def __init__(self, title, s, start, events, new=NEW):
        self.title, self.start, self.events = title, start, events
        self.before, self.locks = s.before, s.locks
        self.new = new


def kept_list_alone(case, s):
    """S's event cut after its keep (killed at the rename of its move), then
    the list and the new list gone: its note and its kept list are all there
    is. The next event makes the kept list the list again and puts the stamp
    back, which gives S's folder before."""
    prepare(case, s)
    case.lay(s.before)
    status, _, _ = case.run(*s.events[0], strace=["-o", "/dev/null", "-e", "inject=rename:signal=KILL:when=1"])
    assert status == -9, (s.title, "not killed at its move", status)
    for n in (LIST, NEW):
        os.remove(os.path.join(case.folder, n))
    files, links = case.snapshot()
    # The note's names (beside the list and beside the new list) are one file.
    assert NOTE in files and [n for n in kept_of(files) if n not in s.before], (s.title, "the cut event left", files)
    return Row(s.title + ", cut after its keep, the list and the new list gone", s, (files, links), s.events[1:])


# The new list in a folder of its own, on the same file system: the event
# flushes both folders, each where a name there must last.
ELSEWHERE = os.path.join("sub", NEW)


def rows(slots):
    out = []
    for s in scenarios():
        out.append(Row(s.title, s, (s.before, []), [s.events[0], s.events[2]]))
        if s.title == "new day":
            case = slots.take()
            out.append(kept_list_alone(case, s))
            slots.give(case)
    for s in scenarios(ELSEWHERE):
        out.append(Row(s.title + ", the new list " + ELSEWHERE, s, (s.before, []), [s.events[0], s.events[2]], ELSEWHERE))
    return out


def next_event(case, row, st, event, allowed):
    """The next EVENT on the folder of state ST: first on a copy of it laid
    at another path (cp -a), which must heal its own files and leave the
    original's byte for byte, then on the original."""
    lay(case.folder, dict(st[0]), st[1])
    copy = Case(case.tool, case.folder + "-copy", case.away)
    if os.path.exists(copy.folder):
        shutil.rmtree(copy.folder)
    subprocess.run(["cp", "-a", case.folder, copy.folder], check=True)
    bad = ["in a copy at another path: " + b for b in after_event(copy, event, allowed)]
    shutil.rmtree(copy.folder)
    files, links = case.snapshot()
    if files != dict(st[0]) or links != list(st[1]):
        bad.append("the next event in a copy changed the original folder: " + "; ".join(differences(files, dict(st[0]))))
        lay(case.folder, dict(st[0]), st[1])
    return bad + after_event(case, event, allowed)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    if not STRACE:
        sys.exit("strace is missing")
    os.umask(0o022)
    base = workspace("rollover-record-powercut-")
    slots = Slots(tool, base, workers())
    problems, runs = [], 0
    try:
        for row in rows(slots):
            x, f = row.events
            case = slots.take()
            rec = record(case, row, os.path.join(base, "trace"))
            slots.give(case)
            every = {}
            counts = []
            for m in ("ordered", "dirsync", "weak"):
                states = crash_states(rec, m)
                counts.append(f"{m} {len(states)}")
                for st, ks in states.items():
                    every.setdefault(st, []).extend((m, k) for k in ks)
            allowed = outcomes(row, [x, f], [0])
            order = list(every)
            jobs = [lambda c, st=st: next_event(c, row, st, f, allowed) for st in order]
            for st, bad in zip(order, run_all(slots, jobs)):
                if bad:
                    where = sorted(set(every[st]))
                    cut = ", ".join(f"{m} at {k}" for m, k in where[:6]) + (" …" if len(where) > 6 else "")
                    left = ", ".join(f"{n} {d!r:.60}" for n, d in st[0] if n != "job.txt")
                    problems += [f"{row.title}: cut {cut} (the folder: {left}; one file: {list(st[1])}): {b}" for b in bad]
            runs += len(order)
            print(f"power cut, {row.title}: {len(rec.ops)} operations, {len(rec.ops) + 1} crash points; distinct folders: "
                  f"{', '.join(counts)}, {len(order)} in all, each run once in place and once in a copy", flush=True)
    finally:
        shutil.rmtree(base)
    for p in problems:
        print("FAIL", p)
    print(f"power cut: {runs} folders, {len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
