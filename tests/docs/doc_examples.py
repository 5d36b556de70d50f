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
    <!-- example: plugin NAME -->  a whole plugin source (C++), built into the
                                   module plugins/NAME.so as a developer
                                   builds one: against the build's SDK
                                   installed into the scratch folder, by
                                   find_package(OstrevinSDK) and
                                   ostrevin_add_plugin (with imgui::imgui
                                   when it includes imgui.h), warnings as
                                   errors; the transcripts after it load it
    <!-- example: not run: WHY --> shown only, for WHY (it needs the game's
                                   host, another compiler, a display ...)

A fenced block without such a line fails the file, so an example cannot be
added without being run or said to be unrunnable. So does a file none of
whose examples runs: it could not fail on what the programs do, so it is
no test of them (tests/CMakeLists.txt registers a page only where one of
its examples runs). With --marks only the marks of the files are checked,
and nothing runs: that is for every page, run or not. With --declarations
DIR the page must also mention every public declaration of DIR's headers,
each in the section of its header and class (sdk_declarations.py).

The commands run with sh, in order, in one scratch folder per file that
holds a copy of examples/ and a symlink build -> the build folder, with
build/bin on PATH, HOME and XDG_STATE_HOME inside the scratch folder and
standard input empty, so that nothing is written into the source tree. A
page with plugin examples also has there sdk/ (the build installed),
plugin-sources/ and plugin-build/ (the examples' project) and plugins/ (a
link to the modules), made at its first plugin example.
"""

import argparse
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import sdk_declarations

MARK = re.compile(r"^<!-- example: (transcript|runs|plugin [A-Za-z_]\w*|not run: .+) -->$")
RUNNABLE = ("transcript", "runs", "plugin")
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


# The project the plugin examples of a page are built in, one module each.
PLUGIN_PROJECT = """cmake_minimum_required(VERSION 3.25)
project(PageExamples LANGUAGES CXX)
find_package(OstrevinSDK REQUIRED)
"""


class Runner:
    def __init__(self, path, build, source, tools=None):
        self.path = path
        self.build = build
        self.tools = tools or {}
        self.plugins_ready = None  # None: not prepared; else the fault of the preparation, or ""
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

    def call(self, argv):
        """Runs argv in the scratch folder: its status and its output."""
        done = subprocess.run(argv, cwd=self.scratch, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        return done.returncode, done.stdout.decode("utf-8", "backslashreplace")

    def run(self, command):
        code, output = self.call(["sh", "-c", command])
        return code, output.split("\n")[:-1] if output else []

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

    def prepare_plugins(self, blocks):
        """Installs the build's SDK into sdk/ and configures one project
        with a module for each plugin block, in plugin-build/; the modules
        are built into plugins/, each when its block is reached."""
        names = [block.kind.split()[1] for block in blocks]
        faults = [f"a second plugin block named {name}" for name in set(names) if names.count(name) > 1]
        source = os.path.join(self.scratch, "plugin-sources")
        os.makedirs(source)
        project = PLUGIN_PROJECT
        for name, block in zip(names, blocks):
            with open(os.path.join(source, name + ".cpp"), "w", encoding="utf-8") as f:
                f.write("\n".join(block.lines) + "\n")
            project += f"ostrevin_add_plugin({name} {name}.cpp)\n"
            if any(re.match(r'\s*#\s*include\s*[<"]imgui\.h[>"]', line) for line in block.lines):
                project += f"target_link_libraries({name} PRIVATE imgui::imgui)\n"
        with open(os.path.join(source, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(project)
        os.symlink(os.path.join("plugin-build", "plugins"), os.path.join(self.scratch, "plugins"))
        cmake = self.tools.get("cmake", "cmake")
        steps = [[cmake, "--install", os.path.abspath(self.build), "--prefix", "sdk"],
                 [cmake, "-S", "plugin-sources", "-B", "plugin-build", "-DCMAKE_PREFIX_PATH=" + os.path.join(self.scratch, "sdk"),
                  "-DCMAKE_CXX_FLAGS=-Werror"] + (["-DCMAKE_CXX_COMPILER=" + self.tools["cxx"]] if "cxx" in self.tools else [])]
        for step in [] if faults else steps:
            code, output = self.call(step)
            if code != 0:
                faults.append(" ".join(step) + " failed:\n" + output[-3000:])
                break
        self.plugins_ready = "\n".join(faults)

    def plugin(self, block, blocks):
        if self.plugins_ready is None:
            self.prepare_plugins([b for b in blocks if b.kind.startswith("plugin ")])
        name = block.kind.split()[1]
        if self.plugins_ready:
            self.fail(block.line, f"plugin {name} is not built: {self.plugins_ready}")
            return
        code, output = self.call([self.tools.get("cmake", "cmake"), "--build", "plugin-build", "--target", name])
        if code != 0:
            self.fail(block.line, f"plugin {name} does not build:\n" + output[-3000:])
        else:
            print(f"ok {self.path}:{block.line}: plugin {name}, built into plugins/{name}.so")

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


def missing_declarations(path, headers):
    """What the page leaves out of the headers' public declarations."""
    with open(path, encoding="utf-8") as f:
        page = f.read()
    found = sdk_declarations.read_headers(sorted(glob.glob(os.path.join(headers, "*.h"))))
    faults = [f"{path}: {fault}" for fault in sdk_declarations.missing(page, found)]
    print(f"{path}: {len(found)} public declarations in {headers}, {len(faults)} not on the page")
    return faults


def run_examples(path, build, source, tools=None, headers=None):
    blocks, faults = read_blocks(path)
    if headers:
        faults += missing_declarations(path, headers)
    for fault in faults:
        print(fault)
    if not any(block.kind.split()[0] in RUNNABLE for block in blocks):
        faults.append(f"{path}: none of its {len(blocks)} examples runs, so it is no test of the programs")
        print(faults[-1])
    runner = Runner(os.path.relpath(path, source), build, source, tools)
    try:
        for block in blocks:
            if block.kind == "transcript":
                runner.transcript(block)
            elif block.kind == "runs":
                runner.runs(block)
            elif block.kind.startswith("plugin "):
                runner.plugin(block, blocks)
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
    parser.add_argument("--cmake", help="the cmake that builds the plugin examples (default: cmake on the PATH)")
    parser.add_argument("--cxx", help="the C++ compiler of the plugin examples (default: CMake's choice)")
    parser.add_argument("--declarations", metavar="DIR",
                        help="also fail for each public declaration of DIR's headers that the page leaves out")
    parser.add_argument("files", nargs="+", metavar="file", help="the Markdown file (with --marks: files)")
    options = parser.parse_args()
    if options.marks:
        return check_marks(options.files)
    if len(options.files) != 1:
        parser.error("one file at a time, but with --marks")
    tools = {key: value for key, value in (("cmake", options.cmake), ("cxx", options.cxx)) if value}
    return run_examples(options.files[0], options.build, options.source, tools, options.declarations)


if __name__ == "__main__":
    sys.exit(main())
