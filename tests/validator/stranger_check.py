#!/usr/bin/env python3
"""Runs `ostrevin-host validate` on the stranger's plugin (tests/fixtures/
stranger.cpp), built once per fault, and checks that each fault fails the
check that must find it at seeds 1, 2 and 3, with a report that says where
it is, and console lines that repeat it in the plain host: those lines are
run there, and must show the fault again. The plugin without a fault passes
every check at strictness 10.

  stranger_check.py --host HOST --platform native|windows --modules DIR CASE

HOST may be a wrapper that runs the Windows host under Wine. CASE is a
fault's name (a row of FAULTS), or "clean".
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# A fault: the check that must find it (the only one run, to keep the test
# short), the strictness, the texts that its FAILED line must hold, and
# what the plain host shows when it runs the report's console lines:
#   "crash"  it crashes (the plain host's own crash report)
#   "threw"  a plugin's call threw ("threw: ")
#   "note"   the host's guard put something back ("the host put it back")
#   "panel"  the settings window's fault ("'s panel ")
#   None     the report has no console lines to run
FAULTS = {
    "latecmd": ("fuzz", 5, ["crashed", "stranger_late"], "crash"),
    "clockthrow": ("fuzz", 5, ["change callback of \"stranger_count\" threw: the counter is past 50"], "threw"),
    "stof": ("fuzz", 5, ["command \"stranger\" threw: stof", "(stranger add "], "threw"),
    "wordsref": ("fuzz", 5, ["crashed", "wait 5"], "crash"),
    "setlocale": ("fuzz", 5, ["Stranger's command \"stranger\" changed the locale to ", "(stranger label "], "note"),
    "chdir": ("fuzz", 5, ["Stranger's command \"stranger\" changed the working folder to ", "(stranger label "],
              "note"),
    "uselocale": ("fuzz", 5, ["Stranger's command \"stranger\" changed the ", "locale", "(stranger label "], "note"),
    "spacename": ("fuzz", 5, ["crashed", "\"stranger crash\""], "crash"),
    "slashname": ("fuzz", 5, ["crashed", "\"//stranger\""], "crash"),
    "semicolon": ("fuzz", 5, ["crashed", "\"stranger;crash\""], "crash"),
    # Its name is shown escaped; the lines as they are go to a script.
    "escname": ("fuzz", 5, ["crashed", "stranger\\x1b[31mcrash"], "crash"),
    "endbutton": ("panel-stacks", 5, ['(sweep: the widget "Advanced/Close" clicked)',
                                      "drawSettings left windows 2 -> 1 (1 window ended that it did not begin)"], "panel"),
    "comboend": ("panel-stacks", 5, ['(sweep: the widget "Mode/wide" chosen)',
                                     "drawSettings left windows 2 -> 1 (1 window ended that it did not begin)"], "panel"),
    "textthrow": ("panel-stacks", 5, ['(sweep: "word" typed into the widget "Label")',
                                      "drawSettings left a throw: a label is not supported yet"], "panel"),
}

SEEDS = ["1", "2", "3"]

# What the plain host shows for each kind of repeated fault.
SHOWS = {
    "crash": re.compile(r"crashed \((SIGSEGV|exception 0x)"),
    "threw": re.compile(r"threw: "),
    "note": re.compile(r"the host put it back"),
    "panel": re.compile(r"'s panel "),
}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(command, stdin=None, env=None):
    env = dict(os.environ if env is None else env)
    # A crash reaches the validator, and the plain host's own report, as the
    # platform's signal, not as a sanitizer's report (in the sanitizer build).
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":handle_segv=0"
    p = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=900)
    if p.returncode == 77 and b"wine-run: SKIPPED" in p.stderr:
        # Wine cannot run here: the test runner counts the test as skipped.
        print(p.stderr.decode("utf-8", "replace"))
        sys.exit(77)
    return (p.returncode, p.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
            p.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))


def module_path(args, name):
    return os.path.join(args.modules, name + (".dll" if args.platform == "windows" else ".so"))


def repeat_lines(report):
    """The console lines that the report gives to repeat its failure: the
    indented lines after the one that ends "as console lines for
    ostrevin-host:", up to the next line that is no console line."""
    lines = report.splitlines()
    for i, line in enumerate(lines):
        if line.rstrip().endswith("as console lines for ostrevin-host:"):
            out = []
            for more in lines[i + 1:]:
                if not more.startswith("       ") or more.strip().startswith(("warning:", "where it crashed:")):
                    break
                out.append(more.strip())
            return out
    return []


def check_fault(args, fault):
    check, strictness, texts, shows = FAULTS[fault]
    path = module_path(args, "stranger_" + fault)
    for seed in SEEDS:
        status, out, err = run(args.host + ["validate", path, "--only", check, "--strictness", str(strictness),
                                            "--seed", seed])
        where = "stranger_%s at seed %s" % (fault, seed)
        expect(status == 1, "%s: validate exited %d, not 1:\n%s%s" % (where, status, out, err))
        line = next((l for l in out.splitlines() if l.startswith("FAILED " + check + " ")), None)
        expect(line, "%s: no FAILED line for %s:\n%s" % (where, check, out))
        for text in texts:
            expect(text in line, "%s: the FAILED line does not say %r:\n%s" % (where, text, line))
        if shows is None:
            continue
        lines = repeat_lines(out)
        expect(lines, "%s: the report gives no console lines that repeat it:\n%s" % (where, out))
        # Lines that hold bytes the report shows escaped are in a script too,
        # as they are: that is what repeats it then.
        script = re.search(r'\(those lines hold bytes shown escaped above; as they are, they are in "([^"]+)"', out)
        with tempfile.TemporaryDirectory() as data:
            if script:
                status, hout, herr = run(args.host + ["--data", data, script.group(1)])
            else:
                status, hout, herr = run(args.host + ["--data", data], stdin="\n".join(lines).encode() + b"\n")
        expect(SHOWS[shows].search(hout + herr),
               "%s: its console lines do not repeat it in the plain host (exit status %d):\n%s\n--\n%s%s"
               % (where, status, "\n".join(lines), hout, herr))


def check_clean(args):
    path = module_path(args, "stranger")
    status, out, err = run(args.host + ["validate", path, "--strictness", "10", "--seed", "1"])
    expect(status == 0 and "FAILED" not in out, "the plugin without a fault fails at strictness 10:\n%s%s" % (out, err))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--platform", required=True, choices=["native", "windows"])
    parser.add_argument("--modules", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    args.host = [args.host]
    try:
        if args.case == "clean":
            check_clean(args)
        else:
            check_fault(args, args.case)
    except Failure as e:
        print("FAIL: " + str(e))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
