#!/usr/bin/env python3
"""Runs the examples of a Markdown file and checks them against their text.

Every fenced block of the file is preceded by a line that says what it is:

    <!-- example: transcript -->   commands after "$ ", each followed by the
                                   output it gives (standard output and
                                   standard error together); a line "..."
                                   stands for any number of lines, and a last
                                   line "[N]" for the exit status N (else 0)
    <!-- example: runs -->         each line is a command that must succeed;
                                   what it prints is not compared
    <!-- example: not run: WHY --> shown only, for WHY (it needs the game's
                                   host, another compiler, a display ...)

A fenced block without such a line fails the file, so an example cannot be
added without being run or said to be unrunnable. So does a file none of
whose examples runs: it could not fail on what the programs do, so it is
no test of them (tests/CMakeLists.txt registers a page only where one of
its examples runs). With --marks only the marks of the files are checked,
and nothing runs: that is for every page, run or not.

The commands run with sh, in order, in one scratch folder per file that
holds a copy of examples/ and a symlink build -> the build folder, with
build/bin on PATH, HOME and XDG_STATE_HOME inside the scratch folder and
standard input empty, so that nothing is written into the source tree.
"""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- example: (transcript|runs|not run: .+) -->$")
FENCE = re.compile(r"^(\s*)```")
STATUS = re.compile(r"^\[(\d+)\]$")


class Block:
    def __init__(self, kind, line, lines):
        self.kind = kind
        self.line = line  # the fence's line number, from 1
        self.lines = lines


def read_blocks(path):
    """The file's fenced blocks with their marks, and the faults found."""
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    blocks, faults = [], []
    i = 0
    while i < len(text):
        fence = FENCE.match(text[i])
        if not fence:
            if text[i].startswith("<!-- example:") and not MARK.match(text[i]):
                faults.append(f"{path}:{i + 1}: a mark that is not understood: {text[i]}")
            i += 1
            continue
        start = i
        indent = len(fence.group(1))
        body = []
        i += 1
        while i < len(text) and not FENCE.match(text[i]):
            body.append(text[i][indent:] if text[i].startswith(" " * indent) else text[i])
            i += 1
        if i == len(text):
            faults.append(f"{path}:{start + 1}: a fenced block that is never closed")
            break
        i += 1
        mark = MARK.match(text[start - 1].strip()) if start > 0 else None
        if not mark:
            faults.append(f"{path}:{start + 1}: a fenced block without an <!-- example: ... --> line before it")
            continue
        blocks.append(Block(mark.group(1), start + 1, body))
    return blocks, faults


def matches(expected, actual):
    """Whether the lines match, "..." in `expected` standing for any lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


class Runner:
    def __init__(self, path, build, source):
        self.path = path
        self.scratch = tempfile.mkdtemp(prefix="doc-examples-")
        shutil.copytree(os.path.join(source, "examples"), os.path.join(self.scratch, "examples"), symlinks=True)
        os.symlink(os.path.abspath(build), os.path.join(self.scratch, "build"))
        self.env = dict(os.environ)
        self.env.update(
            PATH=os.path.join(self.scratch, "build", "bin") + os.pathsep + os.environ.get("PATH", ""),
            HOME=self.scratch,
            XDG_STATE_HOME=os.path.join(self.scratch, "state"),
            LC_ALL="C.UTF-8",
        )
        self.env.pop("QUORBEL_MODEL_SEED", None)
        self.failures = 0

    def run(self, command):
        done = subprocess.run(["sh", "-c", command], cwd=self.scratch, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        return done.returncode, done.stdout.decode("utf-8", "backslashreplace").split("\n")[:-1] if done.stdout else []

    def fail(self, line, message):
        self.failures += 1
        print(f"{self.path}:{line}: {message}")

    def transcript(self, block):
        steps = []  # (line, command, expected lines)
        for n, text in enumerate(block.lines):
            if text.startswith("$ "):
                steps.append((block.line + 1 + n, text[2:], []))
            elif steps:
                steps[-1][2].append(text)
            elif text.strip():
                self.fail(block.line + 1 + n, "a transcript starts with a command after '$ '")
                return
        for line, command, expected in steps:
            status = 0
            if expected and STATUS.match(expected[-1]):
                status = int(STATUS.match(expected[-1]).group(1))
                expected = expected[:-1]
            code, actual = self.run(command)
            if code != status or not matches(expected, actual):
                diff = "\n".join(difflib.unified_diff(expected, actual, "as the text shows", "as it ran", lineterm=""))
                self.fail(line, f"$ {command}\nexit status {code}, the text shows {status}\n{diff}")
            else:
                print(f"ok {self.path}:{line}: {command}")

    def runs(self, block):
        for n, text in enumerate(block.lines):
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            code, actual = self.run(text)
            if code != 0:
                self.fail(block.line + 1 + n, f"{text}\nexit status {code}:\n" + "\n".join(actual[-20:]))
            else:
                print(f"ok {self.path}:{block.line + 1 + n}: {text}")

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def check_marks(files):
    """Whether every fenced block of the files has a mark that is understood."""
    faults = 0
    for path in files:
        blocks, found = read_blocks(path)
        for fault in found:
            print(fault)
        faults += len(found)
        print(f"{path}: {len(blocks)} examples, {len(found)} faults in their marks")
    return 1 if faults else 0


def run_examples(path, build, source):
    blocks, faults = read_blocks(path)
    for fault in faults:
        print(fault)
    if not any(block.kind in ("transcript", "runs") for block in blocks):
        faults.append(f"{path}: none of its {len(blocks)} examples runs, so it is no test of the programs")
        print(faults[-1])
    runner = Runner(os.path.relpath(path, source), build, source)
    try:
        for block in blocks:
            if block.kind == "transcript":
                runner.transcript(block)
            elif block.kind == "runs":
                runner.runs(block)
            else:
                print(f"{runner.path}:{block.line}: {block.kind}")
    finally:
        runner.close()
    failed = runner.failures + len(faults)
    print(f"{len(blocks)} examples, {failed} failed")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder that build/ stands for")
    parser.add_argument("--source", required=True, help="the source tree (for examples/)")
    parser.add_argument("--marks", action="store_true", help="only check the marks of the files; run nothing")
    parser.add_argument("files", nargs="+", metavar="file", help="the Markdown file (with --marks: files)")
    options = parser.parse_args()
    if options.marks:
        return check_marks(options.files)
    if len(options.files) != 1:
        parser.error("one file at a time, but with --marks")
    return run_examples(options.files[0], options.build, options.source)


if __name__ == "__main__":
    sys.exit(main())
