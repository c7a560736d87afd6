#!/usr/bin/env python3
"""The Task Scheduler task of the examples, examples/windows/rollover-record.xml.

- As a file: well-formed XML in the task namespace, in ASCII with no
  encoding declaration (so that it reads the same as UTF-8 and in any code
  page), the top-level parts the schema allows, each once, with Actions
  present; its triggers of known kinds, a calendar trigger with a start and
  a schedule; its actions' context one of its principals; one Exec action
  whose Command is rollover-record.exe and whose Arguments are a job file,
  a name and a text that holds the name (so that a daily task leaves one
  line, not one more each day), all in ASCII (the bytes of others in the
  list depend on the job file's code page).
- Given the Windows recorder (RECORDER_EXE), its Command and Arguments run
  under wine as Task Scheduler starts them: one command line, "Command"
  then Arguments, handed to CreateProcessW by a small starter, with
  C:\\lists\\ standing for a fresh folder holding examples/JOB.TXT, from
  another folder. Twice: each run exits 0, says nothing, and leaves the
  list holding the text alone, byte for byte, as the Windows rules for a
  command line split it.

    task_xml_test.py SOURCE_DIR [RECORDER_EXE...]

Runs wine in $WINEPREFIX, else SOURCE_DIR/build/wine (made if missing).
"""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NS = "{http://schemas.microsoft.com/windows/2004/02/mit/task}"
TASK = os.path.join("examples", "windows", "rollover-record.xml")
TOP = ("RegistrationInfo", "Triggers", "Settings", "Data", "Principals", "Actions")
TRIGGERS = ("BootTrigger", "RegistrationTrigger", "IdleTrigger", "TimeTrigger", "EventTrigger", "LogonTrigger",
            "SessionStateChangeTrigger", "CalendarTrigger")
SCHEDULES = ("ScheduleByDay", "ScheduleByWeek", "ScheduleByMonth", "ScheduleByMonthDayOfWeek")
LOGON_TYPES = ("S4U", "Password", "InteractiveToken", "InteractiveTokenOrPassword", "ServiceAccount", "Group")
WHERE = "C:\\lists\\"


def split_command_line(args):
    """ARGS split as the C runtime splits a Windows command line: blanks
    part the arguments outside quotes; 2n backslashes before a quote are n
    and the quote opens or closes, 2n+1 are n and a literal quote; other
    backslashes are literal. A doubled quote inside quotes, where runtimes
    differ, is refused."""
    out, cur, quoted, have = [], [], False, False
    i = 0
    while i < len(args):
        c = args[i]
        if c == "\\":
            n = len(args[i:]) - len(args[i:].lstrip("\\"))
            i += n
            if i < len(args) and args[i] == '"':
                cur.append("\\" * (n // 2))
                if n % 2:
                    cur.append('"')
                    i += 1
            else:
                cur.append("\\" * n)
            have = True
            continue
        if c == '"':
            if quoted and args[i + 1:i + 2] == '"':
                raise ValueError("a doubled quote inside quotes, which C runtimes split differently")
            quoted = not quoted
            have = True
        elif c in " \t" and not quoted:
            if have:
                out.append("".join(cur))
            cur, have = [], False
        else:
            cur.append(c)
            have = True
        i += 1
    if quoted:
        raise ValueError("a quote left open")
    if have:
        out.append("".join(cur))
    return out


def text(e, name):
    child = e.find(NS + name)
    return None if child is None or child.text is None else child.text


def structure_failures(raw):
    """What in RAW, the task file's bytes, Task Scheduler would refuse or
    the recorder would take otherwise; and its Exec action."""
    if any(b > 0x7F for b in raw):
        return ["it holds bytes outside ASCII"], None
    if re.match(rb"<\?xml[^>]*encoding", raw):
        return ["its XML declaration names an encoding, which a UTF-16 reading of it contradicts"], None
    try:
        root = ET.fromstring(raw)
    except ET.ParseError as e:
        return [f"it is not well-formed XML: {e}"], None
    if root.tag != NS + "Task":
        return [f"its root is {root.tag}, not Task in the task namespace"], None
    failures = []
    if root.get("version") not in ("1.1", "1.2", "1.3", "1.4", "1.5", "1.6"):
        failures.append(f"Task's version is {root.get('version')!r}")
    names = [c.tag[len(NS):] if c.tag.startswith(NS) else c.tag for c in root]
    failures += [f"Task holds {n}, which the schema doesn't allow" for n in names if n not in TOP]
    failures += [f"Task holds {n} {names.count(n)} times" for n in TOP if names.count(n) > 1]
    for trigger in root.findall(f"{NS}Triggers/*"):
        kind = trigger.tag[len(NS):]
        if kind not in TRIGGERS:
            failures.append(f"a trigger of no known kind: {trigger.tag}")
        elif kind == "CalendarTrigger":
            start = text(trigger, "StartBoundary") or ""
            try:
                datetime.datetime.fromisoformat(start)
            except ValueError:
                failures.append(f"the calendar trigger's StartBoundary {start!r} is not a date and time")
            if sum(trigger.find(NS + s) is not None for s in SCHEDULES) != 1:
                failures.append("the calendar trigger has no schedule, or more than one")
    ids = [p.get("id") for p in root.findall(f"{NS}Principals/{NS}Principal")]
    for p in root.findall(f"{NS}Principals/{NS}Principal"):
        if text(p, "LogonType") not in (None,) + LOGON_TYPES:
            failures.append(f"a principal's LogonType is {text(p, 'LogonType')!r}")
    actions = root.find(NS + "Actions")
    if actions is None:
        return failures + ["Task has no Actions"], None
    if actions.get("Context") is not None and actions.get("Context") not in ids:
        failures.append(f"the actions' Context {actions.get('Context')!r} names no principal (there are {ids})")
    execs = actions.findall(NS + "Exec")
    if len(execs) != 1 or len(actions) != 1:
        return failures + [f"Actions holds {len(actions)} actions, {len(execs)} of them Exec, not one Exec"], None
    command, arguments = text(execs[0], "Command"), text(execs[0], "Arguments")
    if not command or not command.lower().endswith("\\rollover-record.exe"):
        failures.append(f"the Exec action's Command is {command!r}, not rollover-record.exe")
    if arguments is None:
        return failures + ["the Exec action has no Arguments"], None
    if not arguments.isascii():
        # The bytes of such a text in the list depend on the job file's
        # code page or UTF-8 mark.
        return failures + [f"its Arguments {arguments!r} hold characters outside ASCII"], None
    try:
        args = split_command_line(arguments)
    except ValueError as e:
        return failures + [f"its Arguments: {e}"], None
    if len(args) != 3 or not args[0].upper().endswith(".TXT"):
        failures.append(f"its Arguments are {args}, not a job file, a name and a text")
    elif args[1] not in args[2]:
        failures.append(f"the text {args[2]!r} does not hold the name {args[1]!r}: a daily task would add a line each day")
    return failures, (command, arguments)


def winpath(path):
    return "Z:" + path.replace("/", "\\")


STARTER = r"""
#include <stdio.h>
#include <windows.h>
/* Starts the command line in the file argv[1] (UTF-8) with CreateProcessW,
   as Task Scheduler starts an Exec action, and exits with its status. */
int wmain(int argc, wchar_t **argv)
{
    static char bytes[8192];
    static wchar_t line[8192];
    FILE *f = argc == 2 ? _wfopen(argv[1], L"rb") : NULL;
    size_t n = f ? fread(bytes, 1, sizeof bytes - 1, f) : 0;
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    DWORD status;
    if (!f || !MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, (int)n + 1, line, 8192))
        return 200;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return 201;
    WaitForSingleObject(pi.hProcess, INFINITE);
    return GetExitCodeProcess(pi.hProcess, &status) ? (int)status : 202;
}
"""


def wine_env(prefix):
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/tmp"),
            "LANG": "C.UTF-8", "WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree=;mshtml="}


def run_failures(root, exe, command, arguments, work):
    """The task's action run twice under wine against EXE in WORK."""
    lists = os.path.join(work, "lists")
    elsewhere = os.path.join(work, "elsewhere")
    os.mkdir(lists)
    os.mkdir(elsewhere)
    shutil.copyfile(os.path.join(root, "examples", "JOB.TXT"), os.path.join(lists, "JOB.TXT"))
    shutil.copyfile(exe, os.path.join(lists, "rollover-record.exe"))
    if not command.startswith(WHERE) or not arguments.startswith(WHERE):
        return [f"the task's Command and Arguments do not start with {WHERE}, the folder the README names"]
    here = winpath(lists) + "\\"
    command, arguments = here + command[len(WHERE):], arguments.replace(WHERE, here)
    line = os.path.join(work, "line.txt")
    with open(line, "w", encoding="utf-8", newline="") as f:
        f.write(f'"{command}" {arguments}')
    want = (split_command_line(arguments)[2] + "\r\n").encode("utf-8")
    failures = []
    for run in (1, 2):
        p = subprocess.run(["wine", os.path.join(work, "start.exe"), winpath(line)], cwd=elsewhere,
                           env=wine_env(os.environ["WINEPREFIX"]), capture_output=True, timeout=120)
        if p.returncode != 0 or p.stdout or p.stderr:
            failures.append(f"{exe}, run {run}: status {p.returncode}, stdout {p.stdout!r}, stderr {p.stderr!r}")
            break
        with open(os.path.join(lists, "LIST.TXT"), "rb") as f:
            got = f.read()
        if got != want:
            failures.append(f"{exe}, run {run}: LIST.TXT holds {got!r}, not {want!r}")
    return failures


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root, exes = sys.argv[1], sys.argv[2:]
    with open(os.path.join(root, TASK), "rb") as f:
        failures, action = structure_failures(f.read())
    failures = [f"{TASK}: {f}" for f in failures]
    print(f"task_xml: {TASK} read, {len(failures)} problems")
    if exes and action:
        os.environ.setdefault("WINEPREFIX", os.path.join(os.path.abspath(root), "build", "wine"))
        if not os.path.isdir(os.environ["WINEPREFIX"]):
            subprocess.run(["wineboot", "--init"], env=wine_env(os.environ["WINEPREFIX"]), capture_output=True, check=True)
        for exe in exes:
            work = tempfile.mkdtemp(prefix="task-xml-")
            with open(os.path.join(work, "start.c"), "w") as f:
                f.write(STARTER)
            subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-o", os.path.join(work, "start.exe"),
                            os.path.join(work, "start.c")], check=True)
            ran = run_failures(root, os.path.abspath(exe), *action, work)
            print(f"task_xml: {exe} started as the task starts it: {'failed' if ran else 'passed'}")
            if ran:
                print(f"task_xml: the folder is kept: {work}")
            else:
                shutil.rmtree(work)
            failures += ran
    for f in failures:
        print(f"FAIL: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
