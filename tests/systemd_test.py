#!/usr/bin/env python3
"""The systemd units of the examples: the templates rollover-record@.service
and rollover-record-failed@.service, and backup.service, a job whose
OnSuccess= and OnFailure= start them.

For the job under its own name and under one with a dash (which %I would
turn into a slash), in a fresh folder:
- the job's OnSuccess= and OnFailure=, their specifiers expanded for its
  name, name one instance each of the two templates;
- systemd-analyze verify passes the job and both instances without a word,
  with the job's ExecStart= set to /bin/true and the job file's path to a
  job file in the folder;
- each instance's ExecStart=, expanded as systemd expands it (specifiers,
  $$, its quotes), runs in / with the service manager's PATH, the built
  recorder first on it: status 0, nothing said, and the list holds
  "NAME  finished HH:MM" and then "NAME  FAILED at HH:MM", CR LF ended,
  byte for byte, HH:MM the time of the run.
A unit line this test can't expand as systemd would (an unknown specifier,
a variable, a backslash) fails it rather than being guessed at.

    systemd_test.py SOURCE_DIR ROLLOVER_RECORD SYSTEMD_ANALYZE
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

UNITS = os.path.join("examples", "systemd")
JOB = "/srv/lists/job.txt"
# What the service manager gives a system service.
SERVICE_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# The job's names: the shipped one, and one with a dash.
JOB_NAMES = ["backup.service", "db-dump.service"]


def unescape_unit_name(s):
    """%I of systemd: \\xNN is the byte NN, a dash a slash."""
    return re.sub(r"\\x([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), s.replace("-", "/"))


def specifiers(unit):
    prefix, _, rest = unit.rpartition(".")[0].partition("@")
    return {"n": unit, "N": unit.rpartition(".")[0], "p": prefix, "i": rest, "I": unescape_unit_name(rest), "%": "%"}


def expand_specifiers(value, unit):
    known = specifiers(unit)

    def one(m):
        if m.group(1) not in known:
            raise ValueError(f"the specifier %{m.group(1)}, which this test doesn't expand (a literal % is %%)")
        return known[m.group(1)]
    return re.sub(r"%(.)", one, value)


def exec_argv(value, unit):
    """ExecStart= VALUE of UNIT, as the service manager splits and expands it."""
    if value[:1] in "-@+!:" or "\\" in value:
        raise ValueError(f"ExecStart={value}: a prefix or a backslash, which this test doesn't expand")
    value = expand_specifiers(value, unit)
    if re.search(r"\$(?!\$)", value.replace("$$", "")):
        raise ValueError(f"ExecStart={value}: a variable, which this test doesn't expand (a literal $ is $$)")
    return [word.replace("$$", "$") for word in shlex.split(value)]


def unit_settings(path):
    """The unit file's KEY=VALUE lines, by key."""
    settings = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and line[0] not in "#;[":
                key, _, value = line.partition("=")
                settings.setdefault(key, []).append(value)
    return settings


def lay_unit(src, dst, replace):
    with open(src, encoding="utf-8") as f:
        text = f.read()
    for old, new in replace:
        if old not in text:
            raise ValueError(f"{src} does not hold {old}")
        text = text.replace(old, new)
    with open(dst, "w", encoding="utf-8") as f:
        f.write(text)


def job_failures(root, record, analyze, job_name, work):
    units, lists, bin_dir = (os.path.join(work, d) for d in ("units", "lists", "bin"))
    for d in (units, lists, bin_dir):
        os.mkdir(d)
    shutil.copyfile(os.path.join(root, "examples", "job.txt"), os.path.join(lists, "job.txt"))
    os.symlink(os.path.abspath(record), os.path.join(bin_dir, "rollover-record"))
    lay_unit(os.path.join(root, UNITS, "backup.service"), os.path.join(units, job_name),
             [("ExecStart=/srv/backup/run", "ExecStart=/bin/true")])
    templates = sorted(n for n in os.listdir(os.path.join(root, UNITS)) if n.endswith("@.service"))
    for t in templates:
        lay_unit(os.path.join(root, UNITS, t), os.path.join(units, t), [(JOB, os.path.join(lists, "job.txt"))])

    failures = []
    settings = unit_settings(os.path.join(units, job_name))
    started = []
    for key in ("OnSuccess", "OnFailure"):
        values = settings.get(key, [])
        if len(values) != 1:
            failures.append(f"{job_name} has {len(values)} {key}= lines, not one")
            continue
        instance = expand_specifiers(values[0], job_name)
        template = re.sub(r"@.*\.", "@.", instance)
        if "@" not in instance or template not in templates:
            failures.append(f"{job_name}'s {key}={values[0]} starts {instance}, an instance of none of {templates}")
            continue
        started.append(instance)
    if failures:
        return failures

    p = subprocess.run([analyze, "verify", "--man=no", *(os.path.join(units, u) for u in [job_name] + started)],
                       capture_output=True, cwd=units)
    said = (p.stdout + p.stderr).decode(errors="replace").strip()
    if p.returncode != 0 or said:
        failures.append(f"systemd-analyze verify {job_name} {' '.join(started)}: status {p.returncode}\n{said}")

    name = specifiers(job_name)["N"]
    env = {"PATH": f"{bin_dir}:{SERVICE_PATH}", "LANG": "C"}
    if "TZ" in os.environ:
        env["TZ"] = os.environ["TZ"]  # the zone of the times compared below
    for instance, wording in zip(started, ("finished", "FAILED at")):
        template = re.sub(r"@.*\.", "@.", instance)
        execs = unit_settings(os.path.join(units, template)).get("ExecStart", [])
        if len(execs) != 1:
            failures.append(f"{template} has {len(execs)} ExecStart= lines, not one")
            continue
        argv = exec_argv(execs[0], instance)
        before = time.strftime("%H:%M")
        try:
            p = subprocess.run(argv, cwd="/", env=env, capture_output=True, timeout=60)
        except OSError as e:
            failures.append(f"{instance}: {argv} does not start: {e}")
            continue
        after = time.strftime("%H:%M")
        if p.returncode != 0 or p.stdout or p.stderr:
            failures.append(f"{instance}: {argv} exited {p.returncode}, stdout {p.stdout!r}, stderr {p.stderr!r}")
            continue
        with open(os.path.join(lists, "list.txt"), "rb") as f:
            got = f.read()
        want = {f"{name}  {wording} {t}\r\n".encode() for t in (before, after)}
        if got not in want:
            failures.append(f"{instance}: the list holds {got!r}, not {' or '.join(map(repr, sorted(want)))}")
    return failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    root, record, analyze = sys.argv[1:]
    failures = []
    for job_name in JOB_NAMES:
        work = tempfile.mkdtemp(prefix="systemd-")
        try:
            failed = job_failures(root, record, analyze, job_name, work)
        except ValueError as e:
            failed = [str(e)]
        print(f"systemd: {job_name} and the events it starts: {'failed, the folder kept: ' + work if failed else 'passed'}")
        if not failed:
            shutil.rmtree(work)
        failures += [f"{job_name}: {f}" for f in failed]
    for f in failures:
        print(f"FAIL: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
