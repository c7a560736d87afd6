#!/usr/bin/env python3
"""What the documents show is what the project does.

- Log texts: every text the program writes to its log (the literals of its
  log calls in src/) appears verbatim in README.md, which lists them in
  short, in doc/files.md, which describes the log, and in the manual page as mandoc renders it, so that no macro can
  swallow a word of one. The manual page's .Os names the project's version.
- Commands: every fenced code block of README.md, doc/*.md and
  bench/README.md is one of
    ```text     files and output, not commands;
    ```sh       commands, run as one `sh -e` script in a fresh temporary
                folder holding copies of examples/job.txt and
                examples/list.txt, with the built rollover and
                rollover-record first on PATH: it must exit 0 and print
                nothing on stderr;
    any block marked on the line before it by
      <!-- example: WHY -->       not run (it needs a scheduler, Windows,
                                  root, an editor or the source folder);
      <!-- runs with: PROGRAM --> run as ```sh when PROGRAM is on PATH.
  A block of any other kind unmarked, or an indented code block, fails.
- Files and output: a block marked <!-- file: PATH --> holds the lines of
  the shipped file PATH; one marked <!-- output: examples/demo.cmake --> is
  what the demo prints, run here with the built rollover-record, the days
  and stamps of this run put in the place of the block's.
- Excerpts: a block marked <!-- from PATH --> in a Markdown page, or
  `.\\" from PATH` before a `.Bd -literal` block in a manual page, is a run
  of the shipped file's lines, in order and unbroken.

    docs_test.py SOURCE_DIR ROLLOVER ROLLOVER_RECORD [MANDOC]
"""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8").replace("\r\n", "\n").split("\n")


def markdown_pages(root):
    pages = ["README.md", "bench/README.md"]
    pages += sorted("doc/" + n for n in os.listdir(os.path.join(root, "doc")) if n.endswith(".md"))
    return [p for p in pages if os.path.exists(os.path.join(root, p))]


# ---- log texts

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
        return [f"the log texts were not found in src/ (found {texts})"]
    docs = {name: flowed("\n".join(lines_of(os.path.join(root, *name.split("/"))))) for name in ("README.md", "doc/files.md")}
    if mandoc:
        docs["doc/rollover.1 as mandoc renders it"] = flowed(rendered_manual(root, mandoc))
    else:
        print("docs: no mandoc, so the manual page's log texts are not checked")
    failures = [f"{doc} does not show the log text {t!r}" for doc, text in docs.items() for t in texts if t not in text]
    print(f"docs: {len(texts)} log texts looked for in {' and '.join(docs)}, {len(failures)} missing")
    return failures


def version_failures(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"project\(rollover VERSION (\S+)", f.read()).group(1)
    os_line = next((l for l in lines_of(os.path.join(root, "doc", "rollover.1")) if l.startswith(".Os")), "")
    if os_line != f".Os rollover {version}":
        return [f"doc/rollover.1 has {os_line!r}, not '.Os rollover {version}'"]
    return []


# ---- blocks of the Markdown pages

MARK = re.compile(r"<!--\s*(example|runs with|file|output|from):?\s+(.*?)\s*-->")


class Block:
    def __init__(self, page, line, info, text, mark):
        self.page, self.line, self.info, self.text = page, line, info, text
        self.kind, self.arg = mark if mark else (None, None)

    def where(self):
        return f"{self.page}:{self.line}"


def blocks_of(page, lines):
    """The fenced blocks of a page, and the failures of its layout: an
    indented code block, a mark that no block follows."""
    blocks, failures = [], []
    i = 0
    in_list = False
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^(```+)\s*(\S*)\s*$", line)
        if fence:
            end = next((k for k in range(i + 1, len(lines)) if lines[k].startswith(fence.group(1))), len(lines))
            prev = lines[i - 1].strip() if i > 0 else ""
            m = MARK.fullmatch(prev)
            blocks.append(Block(page, i + 1, fence.group(2), "\n".join(lines[i + 1:end]), m.groups() if m else None))
            i = end + 1
            continue
        if MARK.fullmatch(line.strip()) and not (i + 1 < len(lines) and lines[i + 1].startswith("```")):
            failures.append(f"{page}:{i + 1}: a mark that no fenced block follows")
        if re.match(r"^\s*([-*+]|\d+\.)\s", line):
            in_list = True
        elif line.strip() and not line.startswith(" "):
            in_list = False
        if (line.startswith("    ") or line.startswith("\t")) and i > 0 and not lines[i - 1].strip() and not in_list:
            failures.append(f"{page}:{i + 1}: an indented code block; fence it, as ```sh or ```text")
        i += 1
    return blocks, failures


def wait_out_midnight():
    """The commands read the real clock: no run of them straddles a midnight."""
    now = datetime.datetime.now()
    left = (datetime.datetime.combine(now.date() + datetime.timedelta(days=1), datetime.time()) - now).total_seconds()
    if left < 120:
        time.sleep(left + 1)


def lay_examples(root, folder):
    for name in ("job.txt", "list.txt"):
        shutil.copyfile(os.path.join(root, "examples", name), os.path.join(folder, name))


def run_block(root, block, bin_dir):
    with tempfile.TemporaryDirectory(prefix="docs-") as work:
        lay_examples(root, work)
        env = {"PATH": bin_dir + ":/usr/bin:/bin", "HOME": work, "LC_ALL": "C"}
        # A sanitized build runs under a preloaded library (libfaketime) too.
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
        if "TZ" in os.environ:
            env["TZ"] = os.environ["TZ"]  # the zone wait_out_midnight looked at
        try:
            p = subprocess.run(["sh", "-e", "-c", block.text], cwd=work, env=env, capture_output=True, timeout=120)
        except subprocess.TimeoutExpired:
            return f"{block.where()}: the commands did not end within 120 s"
        if p.returncode != 0 or p.stderr:
            return (f"{block.where()}: the commands exited {p.returncode}\n--- stdout\n{p.stdout.decode(errors='replace')}"
                    f"--- stderr\n{p.stderr.decode(errors='replace')}---")
    return None


def stamp_day(stamp):
    return datetime.date(1900 + stamp // 1000, 1, 1) + datetime.timedelta(days=stamp % 1000)


def stamp_forms(stamp):
    """How the demo shows a stamp: the number, its bytes in hex and octal, its day."""
    b = stamp.to_bytes(4, "little", signed=True)
    return [str(stamp), " ".join(f"{x:02x}" for x in b), "".join(f"\\{x:03o}" for x in b), stamp_day(stamp).isoformat()]


def demo_stamps(text):
    """The first event's stamp, the one written before the second event and
    the second event's, as the demo's output shows them."""
    current = re.findall(r"^Current:  (\d+)$", text, re.M)
    previous = re.findall(r"^Previous: (\d+)$", text, re.M)
    if len(current) != 2 or len(previous) != 1:
        return None
    return [int(current[0]), int(previous[0]), int(current[1])]


def demo_failure(root, block, record):
    cmake = shutil.which("cmake")
    if not cmake:
        return f"{block.where()}: cmake is not on PATH, so the demo can't run"
    with tempfile.TemporaryDirectory(prefix="docs-demo-") as work:
        examples = os.path.join(work, "examples")
        os.mkdir(examples)
        lay_examples(root, examples)
        p = subprocess.run([cmake, f"-DRECORD={record}", f"-DEXAMPLES={examples}", f"-DWORK={work}/build/release/demo", "-P",
                            os.path.join(root, block.arg)], capture_output=True, env=dict(os.environ, LC_ALL="C"))
    out = p.stderr.decode("utf-8").rstrip("\n")  # message() writes to stderr
    if p.returncode != 0:
        return f"{block.where()}: the demo exited {p.returncode}\n{out}\n{p.stdout.decode(errors='replace')}"
    shown, ran = demo_stamps(block.text), demo_stamps(out)
    if not shown or not ran:
        return f"{block.where()}: no first event, stamp written and second event found in\n{out if not ran else block.text}"
    swap = {}
    for r, s in zip(ran, shown):
        swap.update(zip(stamp_forms(r), stamp_forms(s)))
    out = re.sub("|".join(re.escape(k) for k in sorted(swap, key=len, reverse=True)), lambda m: swap[m.group(0)], out)
    want, got = block.text.split("\n"), out.split("\n")
    for n, (w, g) in enumerate(zip(want + [None] * len(got), got + [None] * len(want))):
        if w != g:
            return f"{block.where()}: the demo's line {n + 1} is\n  {g!r}\nwhere the block shows\n  {w!r}"
    return None


def block_failures(root, rollover, record):
    bin_dir = tempfile.mkdtemp(prefix="docs-bin-")
    try:
        for name, target in (("rollover", rollover), ("rollover-record", record)):
            os.symlink(os.path.abspath(target), os.path.join(bin_dir, name))
        failures = []
        ran = skipped = compared = 0
        wait_out_midnight()
        for page in markdown_pages(root):
            blocks, layout = blocks_of(page, lines_of(os.path.join(root, page)))
            failures += layout
            for b in blocks:
                failure = None
                if b.kind == "example":
                    skipped += 1
                    continue
                if b.kind == "runs with":
                    if not shutil.which(b.arg):
                        print(f"docs: {b.where()} left out: {b.arg} is not installed")
                        skipped += 1
                        continue
                    failure = run_block(root, b, bin_dir)
                    ran += 1
                elif b.kind == "file":
                    compared += 1
                    shipped = lines_of(os.path.join(root, b.arg))
                    if b.text.split("\n") != (shipped[:-1] if shipped[-1] == "" else shipped):
                        failure = f"{b.where()}: the block is not {b.arg} line for line"
                elif b.kind == "output":
                    compared += 1
                    failure = demo_failure(root, b, record) if b.arg == "examples/demo.cmake" else f"{b.where()}: no way to run {b.arg}"
                elif b.kind == "from":
                    compared += 1
                    if not is_run_of(b.text.split("\n"), lines_of(os.path.join(root, b.arg))):
                        failure = f"{b.where()}: the excerpt is not a run of the lines of {b.arg}"
                elif b.info == "text":
                    continue
                elif b.info == "sh":
                    failure = run_block(root, b, bin_dir)
                    ran += 1
                else:
                    failure = f"{b.where()}: a ```{b.info} block that is neither run nor marked <!-- example: WHY -->"
                if failure:
                    failures.append(failure)
        print(f"docs: {ran} blocks of commands run, {compared} blocks compared with files or output, {skipped} left out")
        return failures
    finally:
        shutil.rmtree(bin_dir)


# ---- excerpts of the manual pages

def is_run_of(excerpt, lines):
    n = len(excerpt)
    return n > 0 and any(lines[k:k + n] == excerpt for k in range(len(lines) - n + 1))


def roff_text(line):
    return line.replace("\\e", "\\").replace("\\&", "").replace("\\(aq", "'").replace("\\-", "-")


def manual_excerpt_failures(root):
    failures = []
    for name in sorted(os.listdir(os.path.join(root, "doc"))):
        if not re.fullmatch(r".*\.[1-9]", name):
            continue
        lines = lines_of(os.path.join(root, "doc", name))
        for i, line in enumerate(lines):
            m = re.fullmatch(r'\.\\" from (\S+)', line.strip())
            if not m:
                continue
            where = f"doc/{name}:{i + 1}: the excerpt of {m.group(1)}"
            if i + 1 >= len(lines) or not lines[i + 1].startswith(".Bd -literal"):
                failures.append(f"{where} is not followed by a .Bd -literal block")
                continue
            end = next((k for k in range(i + 2, len(lines)) if lines[k] == ".Ed"), len(lines))
            excerpt = [roff_text(l) for l in lines[i + 2:end]]
            shipped = os.path.join(root, m.group(1))
            if not os.path.exists(shipped) or not is_run_of(excerpt, lines_of(shipped)):
                failures.append(f"{where} is not a run of the shipped file's lines")
    return failures


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    root, rollover, record = sys.argv[1:4]
    mandoc = sys.argv[4] if len(sys.argv) > 4 else None
    failures = log_text_failures(root, mandoc) + version_failures(root)
    failures += block_failures(root, rollover, record)
    failures += manual_excerpt_failures(root)
    for f in failures:
        print(f"FAIL: {f}")
    print(f"docs: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
