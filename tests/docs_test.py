#!/usr/bin/env python3
"""The calling jobs' lines that README.md and the manual page show must be
lines of the shipped files, in the same order and unbroken, so that what a
user reads is what a user copies.

An excerpt is marked by `<!-- from examples/NAME -->` before a fenced block
in README.md, and by `.\\" from examples/NAME` before a `.Bd -literal` block
in doc/rollover.1. Each of the two documents must show both calling jobs.

Every text the program writes to its log (the literals of its log calls in
src/) must appear verbatim in README.md and in the manual page as mandoc
renders it, so that no macro can swallow a word of one. The manual page's
.Os must name the project's version.

    docs_test.py SOURCE_DIR [MANDOC]
"""
import os
import re
import subprocess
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


LOG_CALL = re.compile(r'\b(?:TEXT_PUT_LINE|LOG_STAMP)\(\s*&?FERR\s*,\s*"((?:[^"\\]|\\.)*)"')


def log_texts(root):
    """The texts of the program's log lines, a number's format left off."""
    texts = set()
    src = os.path.join(root, "src")
    for name in sorted(os.listdir(src)):
        if name.endswith(".cpp"):
            with open(os.path.join(src, name), encoding="utf-8") as f:
                texts.update(t.split("%")[0] for t in LOG_CALL.findall(f.read()))
    return sorted(texts)


def flowed(text):
    """TEXT with its line breaks and the blanks around them made one blank,
    as a reader reads filled text; blanks inside a line are kept."""
    return " ".join(line.strip() for line in text.split("\n") if line.strip())


def rendered_manual(root, mandoc):
    p = subprocess.run([mandoc, "-Tascii", os.path.join(root, "doc", "rollover.1")], capture_output=True, check=True)
    return re.sub(r".\x08", "", p.stdout.decode("utf-8"))  # overstrikes: bold and underline


def log_text_failures(root, mandoc):
    texts = log_texts(root)
    if "No Date Rollover" not in texts:
        return [f"FAIL: the log texts were not found in src/ (found {texts})"]
    docs = {"README.md": flowed("\n".join(lines_of(os.path.join(root, "README.md"))))}
    if mandoc:
        docs["doc/rollover.1 as mandoc renders it"] = flowed(rendered_manual(root, mandoc))
    else:
        print("docs: no mandoc, so the manual page's log texts are not checked")
    failures = []
    for doc, text in docs.items():
        for t in texts:
            if t not in text:
                failures.append(f"FAIL: {doc} does not show the log text {t!r}")
    print(f"docs: {len(texts)} log texts looked for in {len(docs)} documents")
    return failures


def version_failures(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"project\(rollover VERSION (\S+)", f.read()).group(1)
    os_line = next((l for l in lines_of(os.path.join(root, "doc", "rollover.1")) if l.startswith(".Os")), "")
    if os_line != f".Os rollover {version}":
        return [f"FAIL: doc/rollover.1 has {os_line!r}, not '.Os rollover {version}'"]
    return []


def main():
    root = sys.argv[1]
    mandoc = sys.argv[2] if len(sys.argv) > 2 else None
    failures = 0
    checked = 0
    for problem in log_text_failures(root, mandoc) + version_failures(root):
        print(problem)
        failures += 1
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
