#!/usr/bin/env python3
"""The calling jobs' lines that README.md and the manual page show must be
lines of the shipped files, in the same order and unbroken, so that what a
user reads is what a user copies.

An excerpt is marked by `<!-- from examples/NAME -->` before a fenced block
in README.md, and by `.\\" from examples/NAME` before a `.Bd -literal` block
in doc/rollover.1. Each of the two documents must show both calling jobs.

    docs_test.py SOURCE_DIR
"""
import os
import re
import sys

JOBS = ["examples/daily.sh", "examples/DAILY.BAT"]


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8").replace("\r\n", "\n").split("\n")


def excerpts(lines, marker, opens, closes, text=lambda line: line):
    """(file named, line of the marker, the block's lines or None) for each
    line that MARKER matches, the block being the lines between the next
    line, which OPENS must accept, and the first that CLOSES accepts."""
    for i, line in enumerate(lines):
        m = re.fullmatch(marker, line.strip())
        if not m:
            continue
        if i + 1 >= len(lines) or not opens(lines[i + 1]):
            yield m.group(1), i + 1, None
            continue
        end = next((k for k in range(i + 2, len(lines)) if closes(lines[k])), len(lines))
        yield m.group(1), i + 1, [text(l) for l in lines[i + 2:end]]


def roff_text(line):
    return line.replace("\\e", "\\").replace("\\&", "").replace("\\(aq", "'").replace("\\-", "-")


def readme_excerpts(lines):
    fence = lambda line: line.startswith("```")
    return excerpts(lines, r"<!-- from (\S+) -->", fence, fence)


def manual_excerpts(lines):
    return excerpts(lines, r'\.\\" from (\S+)', lambda l: l.startswith(".Bd -literal"), lambda l: l == ".Ed", roff_text)


def is_run_of(excerpt, lines):
    n = len(excerpt)
    return n > 0 and any(lines[k:k + n] == excerpt for k in range(len(lines) - n + 1))


def main():
    root = sys.argv[1]
    failures = 0
    checked = 0
    for doc, finder in (("README.md", readme_excerpts), ("doc/rollover.1", manual_excerpts)):
        shown = set()
        for name, at, excerpt in finder(lines_of(os.path.join(root, doc))):
            where = f"{doc}:{at}: the excerpt of {name}"
            if excerpt is None:
                print(f"FAIL: {where} is not followed by a block")
                failures += 1
            elif name not in JOBS or not is_run_of(excerpt, lines_of(os.path.join(root, name))):
                print(f"FAIL: {where} is not a run of the shipped file's lines")
                failures += 1
            else:
                checked += 1
            shown.add(name)
        for name in JOBS:
            if name not in shown:
                print(f"FAIL: {doc} shows no excerpt of {name}")
                failures += 1
    print(f"docs: {checked} excerpts match the shipped files, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
