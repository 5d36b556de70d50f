#!/usr/bin/env python3
"""Runs `ostrevin-host validate` on the plugin modules of the tests and checks
its report: one line per check, each passing or failing as the module's
faults say, the closing "N passed, N failed" line and the exit status; and
its options (--list, --only, --skip, --seed, --junit, a value after '=').

  validator_check.py --host HOST --platform native|windows --module NAME=PATH... CASE

HOST may be a wrapper that runs the Windows host under Wine. CASE is a module
NAME, or "options".
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ET

CHECKS = ["exports", "get-plugin", "delete-me", "module-unloads", "load", "handles", "registrations",
          "really-unloads", "panel-stacks", "reload", "fuzz", "locale"]
LOADING = set(CHECKS) - {"exports", "get-plugin", "delete-me", "module-unloads"}


def expected_failures(module, platform):
    """The checks that each module fails, by its faults."""
    if module in ("Quorbel", "forkworker", "bigline", "typohook"):  # a worker, a long line, a warning: no fault
        return set()
    if module == "clock":               # timers, change callbacks and lines run from them: no fault
        return set()
    if module == "notaplugin":          # no exports record at all: the others are skipped
        return {"exports"}
    if module in ("crashonload", "fakeverdict", "forgedexit"):  # every check that loads it through the host
        return set(LOADING)
    if module == "forgechannel":        # its verdict, forged on the channel as soon as the module opens
        return set(CHECKS)
    if module == "hangworker":          # every check that loads it: it hangs in onLoad
        return set(LOADING)
    if module == "crashcommand":        # every check that runs its command
        return {"handles", "registrations", "really-unloads", "reload", "fuzz", "locale"}
    if module == "closeoutput":         # every check that loads it: it hangs in onLoad
        return set(LOADING)
    if module == "hangpanel":           # every check that draws its panel
        return {"panel-stacks", "reload", "fuzz", "locale"}
    if module in ("throwhook", "badtext"):  # the fuzzer, which fires its hook and looks for exceptions
        return {"fuzz"}
    if module in ("localelog", "localeswitch", "localecallback"):  # its log line follows the locale
        return {"locale"}
    if module == "setlocaleload":       # its onLoad changes the process's locale, which the host puts back
        return {"load", "handles", "registrations", "really-unloads", "locale", "fuzz"}
    if module == "brokenplugin":
        # A new object per getPlugin, a leaked handle, an id never popped;
        # on ELF also a unique symbol that pins the module, so that every
        # load counts on from the last.
        failing = {"get-plugin", "handles", "panel-stacks", "fuzz"}
        if platform == "native":
            failing |= {"module-unloads", "really-unloads", "reload"}
        return failing
    raise SystemExit("no expectations for the module " + module)


def expected_skips(module):
    """The checks that each module's run skips: those that need a plugin,
    when the file is none."""
    return set(CHECKS) - {"exports"} if module == "notaplugin" else set()


# The console lines that a hang comes with: the checks that hang, each with
# what its lines after the load hold.
HANG_LINES = {"hangpanel": [("fuzz", ["ui open", "ui frame"]), ("panel-stacks", ['ui open "Hang"', "ui frame"])],
              "closeoutput": [("load", [])], "hangworker": [("handles", [])]}

# The hangs whose console lines must hang the plain host again: the check,
# and the call that the host's --plugin-timeout then notes.
HANG_REPEATS = {"hangpanel": [("panel-stacks", "HangPanel's drawSettings has run for more than ")]}


# Where each crashing module crashes (natively): a check that it fails, the
# function and the FILE:LINE that the first frame of its backtrace names.
CRASH_PLACE = {"crashonload": ("load", "CrashOnLoad::onLoad", "crashonload.cpp:12"),
               "fakeverdict": ("load", "FakeVerdict::onLoad", "fakeverdict.cpp:19"),
               "crashcommand": ("handles", "CrashCommand::onLoad", "crashcommand.cpp:17")}


# Extra words for a module's run, and what a failure's line must say.
CRASH = {"native": "crashed (signal 11 (SIGSEGV))", "windows": "crashed (exception 0xC0000005 (access violation))"}


def reasons(module, platform):
    if module in ("crashonload", "fakeverdict"):
        return {c: [CRASH[platform], "at step: ", "loading"] for c in LOADING}
    if module == "crashcommand":
        return {"handles": [CRASH[platform], "at step: cycle 1: command \"crash_now\""],
                "fuzz": [CRASH[platform], "crash_now"]}
    if module == "closeoutput":
        return {c: ["hung: no progress for 3 seconds, killed at step: ", "loading"] for c in LOADING}
    if module == "hangworker":
        return {c: ["hung: no progress for 2 seconds, killed at step: ", "loading"] for c in LOADING}
    if module == "forgechannel":
        return {c: ["forged: its report channel carried a message without this run's secret"] for c in CHECKS}
    if module == "forgedexit":
        # Its forged verdict is console output, no message: the child ended
        # without one.
        return {c: ["ended without a verdict (exit status 0) at step: ", "loading"] for c in LOADING}
    if module == "hangpanel":
        hung = {c: ["hung: no progress for 5 seconds, killed at step:"] for c in expected_failures(module, platform)}
        # The sweep names where it hung: the window's first frame.
        hung["panel-stacks"].append('cycle 1: frame 1 (sweep: the window "Hang" opened)')
        return hung
    if module == "badtext":
        return {"fuzz": ["threw: bad text: surrogate ", ", escape \\x1b[31m red, bell \\x07,", "fine \u00e9"]}
    if module == "throwhook":
        return {"fuzz": ["no room for another car", "event \"Function TAGame.GameEvent_TA.AddCar\""]}
    if module == "brokenplugin":
        return {"get-plugin": ["a later call made a new object"],
                # The leaked handle by its kind, what it names and the step
                # that took it.
                "handles": ["1 of its handles are still alive: CVarWrapper#", "broken_value",
                            "taken at step: cycle 1: loading"],
                "panel-stacks": ["drawSettings left ids 1 -> 2"],
                "fuzz": ["drawSettings left ids"]}
    if module == "notaplugin":
        why = ["not a plugin module (no 'exports' symbol): see exports"]
        return dict({"exports": ["no 'exports' symbol"]}, **{c: why for c in expected_skips(module)})
    if module == "setlocaleload":
        put_back = ["SetLocaleLoad's onLoad changed the locale to ", "the host put it back, at step: cycle 1: loading"]
        return dict({c: put_back for c in ("load", "handles", "registrations", "really-unloads")},
                    locale=["the plugin set the process's locale to ", "at step: ", "loading"],
                    # The guard's note on the change, which names the call.
                    fuzz=["SetLocaleLoad's onLoad changed the locale to ", "the host put it back"])
    if module == "localeswitch":
        return {"locale": ["a log line differs: \"scale 1.500000\" under C, \"scale 1,500000\" under ",
                           "localeswitch_verbose 1"]}
    if module == "localecallback":      # in its variable's change callback
        return {"locale": ["a log line differs: \"level now ", "\" under C, \"level now "]}
    if module == "localelog":
        return {"locale": ["a log line differs: \"the value is 2.500000\" under C, \"the value is 2,500000\" under "]}
    return {}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(host, words, env=None):
    # The checks of a run side by side, a fixed number of them, whatever
    # the machine that runs the tests.
    if words[:1] == ["validate"] and not any(w.startswith(("--jobs", "--help", "--list")) for w in words):
        words = words + ["--jobs", "2"]
    cmd = host + words
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=900)
    if p.returncode == 77 and b"wine-run: SKIPPED" in p.stderr:
        # Wine cannot run here: the test runner counts the test as skipped.
        print(p.stderr.decode("utf-8", "replace"))
        sys.exit(77)
    out = p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    return p.returncode, out.splitlines(), p.stderr.decode("utf-8", "replace")


def verdicts(lines):
    """Check name -> (verdict, rest of the line), from the report's lines."""
    found = {}
    for line in lines:
        m = re.match(r"^(ok|FAILED|skip) +(\S+) +(.*)$", line)
        if m:
            expect(m.group(2) not in found, "two lines for the check " + m.group(2))
            found[m.group(2)] = (m.group(1), m.group(3))
    return found


def closing(lines, warnings=0):
    """(passed, failed) from the closing line, which must count WARNINGS."""
    expect(lines, "no output at all")
    m = re.match(r"^(\d+) passed, (\d+) failed(?:, (\d+) skipped)?(?:, (\d+) warnings?)?$", lines[-1])
    expect(m, "the last line is not the closing line: " + repr(lines[-1]))
    expect(int(m.group(4) or 0) == warnings, "the closing line counts %s warnings, not %d: %s"
           % (m.group(4) or 0, warnings, lines[-1]))
    return int(m.group(1)), int(m.group(2))


# The warnings that each module's run must give: text that each holds.
WARNINGS = {"typohook": [["hook on \"Function GameEvent_TA.CountDown.BeginState\"", "never fires",
                          "did you mean \"Function GameEvent_TA.Countdown.BeginState\""]]}


# The modules written for the validator's later faults: each must fail
# exactly its checks at every one of these seeds.
SEEDED = {"forgedexit": ["11", "12", "13"], "forgechannel": ["11", "12", "13"], "hangworker": ["11", "12", "13"], "typohook": ["11", "12", "13"],
          "setlocaleload": ["11", "12", "13"], "localeswitch": ["11", "12", "13"]}


# Set in the environment of every validator that this run starts, so that
# the processes its checks leave behind can be told from those of other
# tests running beside it on the same modules: a check's child and whatever
# it forks inherit the environment, also when they leave the process group.
RUN_MARK = "OSTREVIN_VALIDATOR_CHECK_RUN"


def processes_running(path):
    """The processes (Linux) that this run started whose command line names
    the module at PATH: a check's child and whatever it forked."""
    found = []
    if not os.path.isdir("/proc/self"):
        return found
    mark = os.fsencode("%s=%s" % (RUN_MARK, os.environ[RUN_MARK]))
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                words = f.read().split(b"\0")
            if os.fsencode(path) not in words or b"--run-check" not in words:
                continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if mark in environment:
            found.append(int(pid))
    return found


def details(lines, check):
    """The indented lines after the FAILED line of CHECK."""
    at = lines.index(next(l for l in lines if l.startswith("FAILED " + check + " ")))
    detail = []
    for l in lines[at + 1:]:
        if not l.startswith("       "):
            break
        detail.append(l.strip())
    return detail


def hangs_again(host, check, steps, note, env):
    """Runs STEPS, a hang's console lines, in the plain host, which must hang
    on them: its --plugin-timeout notes the call that runs on (NOTE), and it
    is killed then. The note is the one thing waited for; a host that ends
    without it did not hang."""
    data = tempfile.TemporaryDirectory()
    words = ["--data", data.name, "--plugin-timeout", "1"]
    for step in steps:
        words += ["-c", step]
    p = subprocess.Popen(host + words, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    said = []
    try:
        for raw in p.stderr:
            said.append(raw.decode("utf-8", "replace"))
            if note in said[-1]:
                break
    finally:
        p.kill()
        p.wait()
        p.stderr.close()
        data.cleanup()
    expect(said and note in said[-1], "%s: its lines %s do not hang the plain host: %s" % (check, steps, said))


def check_module(args, host, module, env):
    for seed in SEEDED.get(module, ["11"]):
        check_module_at(args, host, module, env, seed)


def check_module_at(args, host, module, env, seed):
    path = args.modules[module]
    words = ["validate", path, "--seed", seed]
    words += ["--strictness", "5" if module == "Quorbel" else "2"]
    if module == "hangpanel":
        words += ["--timeout", "5"]
    if module in ("closeoutput", "forkworker"):
        words += ["--timeout", "3"]
    if module == "bigline":
        # Its output is no progress, so a check must read all 128 MiB within
        # the timeout: a bound for a reader that hangs, far beyond any
        # machine's time, since how fast it reads is for benchmarks.
        words += ["--timeout", "120"]
    if module == "hangworker":
        words += ["--timeout", "2"]
    tmp = tempfile.TemporaryDirectory()
    junit = os.path.join(tmp.name, "report.xml")
    # Every run writes its JUnit file, which must be well-formed.
    words += ["--junit", junit]
    status, lines, err = run(host, words, env)
    report = "\n".join(lines) + "\n" + err
    try:
        failing = expected_failures(module, args.platform)
        found = verdicts(lines)
        expect(list(found) == CHECKS, "the checks reported: %s" % list(found))
        skipping = expected_skips(module)
        for name, (verdict, text) in found.items():
            want = "FAILED" if name in failing else "skip" if name in skipping else "ok"
            expect(verdict == want, "%s: %s, expected %s: %s" % (name, verdict, want, text))
        for name, words_ in reasons(module, args.platform).items():
            for w in words_:
                expect(w in found[name][1], "%s does not say %r: %s" % (name, w, found[name][1]))
        warned = [l.strip()[len("warning: "):] for l in lines if l.startswith("       warning: ")]
        want = WARNINGS.get(module, [])
        expect(len(warned) == len(want), "warnings %s, expected %d" % (warned, len(want)))
        for w, texts in zip(warned, want):
            for t in texts:
                expect(t in w, "the warning does not say %r: %s" % (t, w))
        expect(closing(lines, len(want)) == (len(CHECKS) - len(failing) - len(skipping), len(failing)), "the closing line")
        expect(status == (1 if failing else 0), "exit status %d" % status)
        # Its workers, which share the validator's standard error, were
        # killed with their check: none said that it outlived it (and the
        # error output ended, so that the run above returned).
        expect("outlived" not in err, "a worker process outlived its check")
        expect(lines[0].startswith("validating " + path) and "seed %s " % seed in lines[0], "the first line: " + lines[0])
        # Nothing that a check started is left: its child, and a worker
        # that left the child's process group.
        left = processes_running(path)
        expect(not left, "processes left behind: %s" % left)
        if module == "bigline":
            # The output beyond the cap is counted, and said.
            expect(any(re.match(r"^       its output: … 12[78] MiB cut", l) for l in lines),
                   "no count of the output cut")
        try:
            root = ET.parse(junit).getroot()
        except ET.ParseError as e:
            raise Failure("the JUnit file is not well-formed XML: %s" % e)
        cases = root.findall("./testsuite/testcase")
        expect([c.get("name") for c in cases] == CHECKS, "the JUnit file's test cases")
        expect({c.get("name") for c in cases if c.find("failure") is not None} == failing,
               "the JUnit file's failures")
        if module == "badtext":
            # Its message's bytes that are no text, or no text for a
            # terminal or XML 1.0, are escaped in the report and replaced in
            # the JUnit file, which is well-formed.
            expect(not any(re.search("[\x00-\x08\x0b-\x1f\x7f\ufffd]", l) for l in lines),
                   "the report holds control characters or bytes that are no UTF-8")
            fuzz = root.find("./testsuite/testcase[@name='fuzz']/failure")
            expect(fuzz is not None and "bad text: surrogate" in fuzz.get("message") and
                   "fine \u00e9" in fuzz.get("message"), "the JUnit file's failure for fuzz")
            expect(not re.search("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff\ud800-\udfff]", fuzz.get("message")),
                   "the JUnit file holds characters that XML 1.0 forbids: %r" % fuzz.get("message"))
        for check, want in HANG_LINES.get(module, []):
            # A hang comes with the console lines that lead up to it.
            detail = details(lines, check)
            expect(len(detail) >= 2 and "console line" in detail[0] and detail[1].startswith("plugin load ") and
                   all(any(w in d for d in detail[2:]) for w in want), "%s: no console lines for the hang: %s"
                   % (check, detail))
        for check, note in HANG_REPEATS.get(module, []):
            hangs_again(host, check, details(lines, check)[1:], note, env)
        if module in CRASH_PLACE:
            # A crash comes with its backtrace: natively the plugin's
            # function and FILE:LINE (its debug information), innermost
            # first; on Windows the module and offset where it crashed.
            check, function, place = CRASH_PLACE[module]
            if args.platform == "windows":
                function, place = "(%s.dll+0x" % module, ""
            detail = details(lines, check)
            expect("where it crashed:" in detail, "%s: no backtrace: %s" % (check, detail))
            frames = detail[detail.index("where it crashed:") + 1:]
            expect(frames and frames[0].startswith("#0 ") and function in frames[0] and place in frames[0],
                   "%s: the first frame is not the plugin's %s at %s: %s" % (check, function, place, frames[:1]))
        if "fuzz" in failing and module in ("throwhook", "brokenplugin", "crashcommand"):
            # The shortest steps, as console lines: the load, then steps.
            # (The steps end where the backtrace of a crash begins.)
            at = lines.index(next(l for l in lines if re.match(r"^FAILED fuzz ", l)))
            detail = []
            for l in lines[at + 1:]:
                if not l.startswith("       ") or l.strip() == "where it crashed:":
                    break
                detail.append(l.strip())
            expect(detail and detail[0].startswith("the shortest steps"), "no steps after the fuzzer's failure")
            expect(detail[1].startswith("plugin load "), "the steps do not start with the load: %s" % detail)
            expect(len(detail) <= 6, "the steps were not shrunk: %s" % detail)
            if module == "crashcommand":
                # Its command crashes with any arguments: none are left.
                expect(detail[2:] == ["crash_now"], "the step's arguments were not reduced: %s" % detail)
    except Failure as e:
        raise Failure("%s\n--- the report:\n%s" % (e, report))


def check_options(args, host, env):
    quorbel, broken, crash = args.modules["Quorbel"], args.modules["brokenplugin"], args.modules["crashcommand"]

    status, lines, _ = run(host, ["validate", "--list"], env)
    expect(status == 0, "--list: status %d" % status)
    expect([l.split()[0] for l in lines] == CHECKS, "--list: %s" % lines)
    expect(all(len(l.split(None, 1)) == 2 for l in lines), "--list: a check without its purpose")

    status, lines, _ = run(host, ["validate", quorbel, "--only", "exports", "load", "--strictness", "1"], env)
    expect(list(verdicts(lines)) == ["exports", "load"] and closing(lines) == (2, 0) and status == 0,
           "--only: %s" % lines)
    status, lines, _ = run(host, ["validate", "--only", "exports", "delete-me", quorbel], env)
    expect(list(verdicts(lines)) == ["exports", "delete-me"] and status == 0, "--only before the path: %s" % lines)
    status, lines, _ = run(host, ["validate", broken, "--skip", "get-plugin,handles", "--skip", "fuzz", "--strictness",
                                  "1", "--only", "get-plugin", "delete-me", "panel-stacks"], env)
    expect(list(verdicts(lines)) == ["delete-me", "panel-stacks"] and closing(lines) == (1, 1) and status == 1,
           "--skip with --only: %s" % lines)
    status, lines, err = run(host, ["validate", quorbel, "--only", "nonsense"], env)
    expect(status == 2 and "no check named 'nonsense'" in err, "--only with an unknown check: %d %s" % (status, err))
    status, lines, err = run(host, ["validate", quorbel + ".missing"], env)
    expect(status == 2 and "there is no module file at" in err and not lines, "a missing module: %d %s" % (status, err))
    status, lines, err = run(host, ["validate", quorbel, "--strictness", "11"], env)
    expect(status == 2 and "--strictness" in err, "--strictness 11: %d %s" % (status, err))

    # --help describes every option, each on a line of its own.
    status, lines, _ = run(host, ["validate", "--help"], env)
    expect(status == 0, "--help: status %d" % status)
    for option in ["--list", "--only", "--skip", "--strictness", "--seed", "--junit", "--timeout", "--cycles",
                   "--frames", "--steps", "--plugins", "--help"]:
        expect(any(re.match(r"^  %s\b.*?\s{2,}\S" % re.escape(option), l) for l in lines),
               "--help does not describe %s:\n%s" % (option, "\n".join(lines)))
    # A plugin by its name, in the plugins folder, as --plugin finds it.
    folder, file = os.path.split(crash)
    name = os.path.splitext(file)[0]
    for words in (["validate", name, "--plugins", folder], ["validate", "--plugins=" + folder, name.upper()]):
        status, lines, err = run(host, words + ["--only", "exports"], env)
        # (Windows: any separator, and a file system that ignores case.)
        same = (lambda t: t.replace("\\", "/").lower()) if args.platform == "windows" else (lambda t: t)
        expect(status == 0 and lines and same(lines[0]).startswith(same("validating " + os.path.join(folder, file))),
               "%s: %d %s %s" % (words, status, lines, err))
    status, lines, err = run(host, ["validate", "nosuchplugin", "--plugins", folder], env)
    expect(status == 2 and "no plugin module named 'nosuchplugin'" in err and not lines,
           "a name that is no plugin: %d %s" % (status, err))
    # A timeout with a fraction, after '=' too.
    for words in (["--timeout", "1.5"], ["--timeout=1.5"]):
        status, lines, _ = run(host, ["validate", args.modules["closeoutput"], "--only", "load"] + words, env)
        found = verdicts(lines)
        expect(status == 1 and "hung: no progress for 1.5 seconds" in found.get("load", ("", ""))[1],
               "--timeout 1.5: %d %s" % (status, lines))
    status, lines, err = run(host, ["validate", quorbel, "--timeout", "0"], env)
    expect(status == 2 and "--timeout" in err, "--timeout 0: %d %s" % (status, err))

    # The same seed repeats a run; another seed makes another one. (A hang
    # in the panel comes after the fuzzer's first random step, which its
    # report shows: a fault that the fixed sweep of commands and events
    # finds fails the same at every seed.)
    runs = [run(host, ["validate", args.modules["hangpanel"], "--only", "fuzz", "--strictness", "1", "--timeout", "2",
                       "--seed", s], env)[1]
            for s in ("5", "5", "6")]
    expect(runs[0] == runs[1], "--seed 5 twice:\n%s\n%s" % ("\n".join(runs[0]), "\n".join(runs[1])))
    expect(runs[0][1:] != runs[2][1:], "--seed 5 and 6 gave the same run:\n" + "\n".join(runs[0]))
    # A value may follow its option after '=' too.
    joined = run(host, ["validate", crash, "--only=fuzz", "--strictness=1", "--seed=5"], env)[1]
    spaced = run(host, ["validate", crash, "--only", "fuzz", "--strictness", "1", "--seed", "5"], env)[1]
    expect(joined == spaced, "--seed=5 and --seed 5:\n%s\n%s" % ("\n".join(joined), "\n".join(spaced)))
    status, lines, _ = run(host, ["validate", crash, "--only", "exports"], env)
    expect(re.search(r", seed \d+ \(--seed \d+ repeats this run\)$", lines[0]), "no seed printed: " + lines[0])

    # JUnit: one test case per check, with the failure's text.
    with tempfile.TemporaryDirectory() as tmp:
        junit = os.path.join(tmp, "report.xml")
        status, lines, _ = run(host, ["validate", crash, "--strictness", "1", "--seed", "3", "--junit", junit], env)
        expect(status == 1, "--junit: status %d" % status)
        root = ET.parse(junit).getroot()
        cases = root.findall("./testsuite/testcase")
        expect([c.get("name") for c in cases] == CHECKS, "--junit: test cases %s" % [c.get("name") for c in cases])
        failing = expected_failures("crashcommand", args.platform)
        for c in cases:
            f = c.find("failure")
            expect((f is not None) == (c.get("name") in failing), "--junit: %s" % c.get("name"))
            if f is not None:
                expect(f.get("message") and f.text and f.get("message") in f.text, "--junit: no failure text")
                expect(f.get("message") in verdicts(lines)[c.get("name")][1], "--junit: another text than the report")
        suite = root.find("testsuite")
        expect(suite.get("tests") == str(len(CHECKS)) and suite.get("failures") == str(len(failing)),
               "--junit: the suite's counts")
        seed = [p.get("value") for p in suite.findall("./properties/property") if p.get("name") == "seed"]
        expect(seed == ["3"], "--junit: the seed %s" % seed)
    check_junit_targets(args, host, env)
    check_closed_output(args, host, env)
    check_header_escapes(args, host, env)
    check_inherited_descriptors(args, host, env)
    check_jobs(args, host, env)
    check_no_temporary_folder(args, host, env)


def check_no_temporary_folder(args, host, env):
    """A TMPDIR that names no folder is reported, and a crash is shrunk all
    the same, in a folder of the validator's own."""
    if args.platform != "native":
        return
    with tempfile.TemporaryDirectory() as cache:
        status, lines, err = run(host, ["validate", args.modules["crashcommand"], "--only", "fuzz", "--seed", "1"],
                                 dict(env, TMPDIR=os.path.join(cache, "gone"), XDG_CACHE_HOME=cache))
        report = "\n".join(lines) + "\n" + err
        expect(status == 1 and len(lines) > 1 and lines[1].startswith("note: the temporary folder cannot be used (")
               and os.path.join(cache, "ostrevin", "validate") in lines[1], "no note on TMPDIR:\n" + report)
        expect(verdicts(lines).get("fuzz", ("", ""))[0] == "FAILED" and "crash_now" in [l.strip() for l in lines],
               "the crash was not shrunk:\n" + report)


def check_jobs(args, host, env):
    """The checks run side by side as --jobs says; the report is the same,
    line for line, for the same seed whatever their number."""
    module = args.modules["crashcommand"]
    reports = {}
    for jobs in ("1", "4"):
        status, lines, _ = run(host, ["validate", module, "--seed", "7", "--strictness", "2", "--jobs", jobs], env)
        reports[jobs] = (status, lines)
    expect(reports["1"] == reports["4"] and reports["1"][0] == 1,
           "--jobs 1 and --jobs 4 differ:\n%s\n--\n%s" % ("\n".join(reports["1"][1]), "\n".join(reports["4"][1])))
    for bad in ("0", "x", "1025"):
        status, _, err = run(host, ["validate", module, "--jobs", bad], env)
        expect(status == 2 and "--jobs needs a number from 1 to 1024" in err, "--jobs %s: %d %r" % (bad, status, err))


def check_inherited_descriptors(args, host, env):
    """A check's child keeps no descriptor that the program which started
    the validator left open to it: the module that writes a verdict on
    every pipe it can write to reaches none of them."""
    if args.platform != "native":
        return
    r, w = os.pipe()
    try:
        p = subprocess.run(host + ["validate", args.modules["forgechannel"], "--only", "exports,load"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, pass_fds=(w,), timeout=300)
        os.close(w)
        w = -1
        with os.fdopen(r, "rb") as f:
            r = -1
            leaked = f.read()
        expect(p.returncode == 1 and not leaked, "the plugin wrote %r on a descriptor of the validator's caller" % leaked)
    finally:
        for fd in (r, w):
            if fd >= 0:
                os.close(fd)


def check_header_escapes(args, host, env):
    """A module in a folder named "100%", under a name with control bytes:
    the report's first line shows the path escaped, as every text of the
    plugin's, and its crash's backtrace names the functions (the path
    reaches addr2line whole), never a tool's error."""
    if args.platform != "native":
        return
    with tempfile.TemporaryDirectory() as tmp:
        os.mkdir(os.path.join(tmp, "100%"))
        odd = os.path.join(tmp, "100%", "odd\x1b[31mname.so")
        with open(args.modules["crashcommand"], "rb") as f, open(odd, "wb") as out:
            out.write(f.read())
        status, lines, err = run(host, ["validate", odd, "--only", "handles", "--seed", "1"], env)
        report = "\n".join(lines)
        expect(status == 1 and lines and "\x1b" not in report and "odd\\x1b[31mname.so" in lines[0],
               "the header: %r" % lines[:1])
        frames = [l.strip() for l in lines if l.strip().startswith("#")]
        expect(frames and "CrashCommand::onLoad" in frames[0] and "crashcommand.cpp:17" in frames[0] and
               not any("addr2line" in f for f in frames), "the backtrace:\n" + report)


def check_junit_targets(args, host, env):
    """--junit refuses at once, with status 2, a place that cannot take the
    report; a device or a pipe with a reader takes it."""
    module = args.modules["Quorbel"]
    with tempfile.TemporaryDirectory() as tmp:
        refused = [("--junit=", "--junit needs a file"),
                   ("--junit=" + os.path.join(tmp, "no", "j.xml"), "does not exist"),
                   ("--junit=" + tmp, "is a folder")]
        if args.platform == "native":
            fifo = os.path.join(tmp, "fifo")
            os.mkfifo(fifo)
            refused.append(("--junit=" + fifo, "it is a FIFO that no one reads"))
            # A file whose folder takes no new one, which the whole write needs.
            refused.append(("--junit=/proc/version", "its folder \"/proc\" takes no new file"))
        for option, said in refused:
            status, lines, err = run(host, ["validate", module, "--only", "exports", option], env)
            expect(status == 2 and said in err and not lines,
                   "%s: status %d, %r, %r" % (option, status, err, lines))
        # Never the module itself, by its name or through a link.
        copy = os.path.join(tmp, "m.so")
        with open(module, "rb") as f, open(copy, "wb") as out:
            out.write(f.read())
        targets = [copy]
        if args.platform == "native":
            os.symlink(copy, os.path.join(tmp, "link.xml"))
            targets.append(os.path.join(tmp, "link.xml"))
        for target in targets:
            status, lines, err = run(host, ["validate", copy, "--only", "exports", "--junit", target], env)
            with open(copy, "rb") as f, open(module, "rb") as original:
                kept = f.read() == original.read()
            expect(status == 2 and "is the module" in err and kept,
                   "--junit %s: status %d, %r, the module kept: %s" % (target, status, err, kept))
        if args.platform != "native":
            return
        # A shell's >(...): a pipe whose reader the validator may be the
        # parent of (a shell runs its last command in its own place).
        out = os.path.join(tmp, "through-a-pipe.xml")
        status, lines, err = run(["sh", "-c", 'exec "$0" validate "$1" --only exports,load --junit /dev/fd/3 '
                                  '3>&1 >/dev/null | cat > "$2"', host[0], module, out], [], env)
        root = ET.parse(out).getroot()
        expect(status == 0 and [c.get("name") for c in root.findall("./testsuite/testcase")] == ["exports", "load"],
               "--junit through a pipe: status %d, %r" % (status, err))
        status, lines, err = run(host, ["validate", module, "--only", "exports", "--junit", "/dev/stdout"], env)
        expect(status == 0 and any("<testcase " in line for line in lines), "--junit /dev/stdout: %r" % lines)


def check_closed_output(args, host, env):
    """A reader that goes (`| head -1`) ends the run: the JUnit report says
    that the check that ran then is unfinished and the rest did not run."""
    if args.platform != "native":
        return
    module = args.modules["Quorbel"]
    with tempfile.TemporaryDirectory() as tmp:
        junit = os.path.join(tmp, "j.xml")
        p = subprocess.Popen(host + ["validate", module, "--seed", "1", "--junit", junit, "--jobs", "1"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        p.stdout.readline()
        p.stdout.close()
        p.wait(timeout=120)
        expect(p.returncode == 128 + 13, "after its reader went: exit status %d" % p.returncode)
        # The next check may have begun, or not, when the write failed.
        expect_stopped_report(junit, "SIGPIPE", unfinished=False)


def expect_stopped_report(junit, signal, checks=CHECKS, unfinished=True):
    """The JUnit report of a run that a signal stopped: every check in it;
    from the first that the stop reached, that one unfinished (an error;
    with UNFINISHED it must be, else it may not have begun) and those after
    it skipped as not run; none of them passing."""
    suite = ET.parse(junit).getroot().find("testsuite")
    cases = suite.findall("testcase")
    expect([c.get("name") for c in cases] == checks, "the stopped run's report: %s" % [c.get("name") for c in cases])

    def not_run(c):
        return c.find("skipped") is not None and "not run: the run was stopped by " in c.find("skipped").get("message")

    reached = [i for i, c in enumerate(cases) if c.find("error") is not None or not_run(c)]
    expect(reached, "the stopped run's report: no check is unfinished or not run")
    first = cases[reached[0]]
    errors = [c for c in cases if c.find("error") is not None]
    if unfinished or errors:
        expect(errors == [first] and signal in first.find("error").get("message"),
               "the stopped run's report: %d unfinished, not the first the stop reached" % len(errors))
    after = cases[reached[0] + 1:]
    expect(all(not_run(c) and signal in c.find("skipped").get("message") for c in after),
           "the stopped run's report: a check after the stop is not skipped as not run")
    expect(suite.get("errors") == str(len(errors)) and suite.get("failures") == "0",
           "the stopped run's counts: %s" % dict(suite.attrib))


def check_interrupt(args, host, env):
    """A stop signal to the validator ends the check that runs (and what it
    started), and the report ends there, with its closing line."""
    path = args.modules["hangworker"]
    junit = os.path.join(tempfile.mkdtemp(), "j.xml")
    p = subprocess.Popen(host + ["validate", path, "--only", "load,handles", "--timeout", "60", "--seed", "3",
                                 "--junit", junit, "--jobs", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env)
    first = p.stdout.readline().decode("utf-8", "replace")
    expect(first.startswith("validating "), "the first line: %r" % first)
    # Ready once the first check's process runs (the plugin hangs loading).
    for _ in range(600):
        if processes_running(path):
            break
        time.sleep(0.05)
    p.send_signal(15)
    try:
        out, err = p.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        raise Failure("the validator did not end on SIGTERM")
    lines = out.decode("utf-8", "replace").splitlines()
    report = "\n".join([first.rstrip("\n")] + lines) + "\n" + err.decode("utf-8", "replace")
    try:
        expect(p.returncode == 128 + 15, "exit status %d" % p.returncode)
        expect(lines and lines[0].startswith("stopped by signal 15 (SIGTERM) during load, "),
               "no line for the stop")
        # The check that ran is unfinished, the one after it did not run.
        expect(lines[1].startswith("ERROR  load ") and "unfinished: stopped by signal 15 (SIGTERM) " in lines[1],
               "no line for the unfinished check")
        expect(verdicts(lines) == {"handles": ("skip", verdicts(lines).get("handles", ("", ""))[1])} and
               "not run: the run was stopped by signal 15 (SIGTERM) during load" in lines[2], "the check after the stop")
        expect(lines[-1] == "0 passed, 0 failed, 1 unfinished, 1 skipped", "the closing line")
        expect_stopped_report(junit, "SIGTERM", ["load", "handles"])
        left = processes_running(path)
        expect(not left, "processes left behind: %s" % left)
    except Failure as e:
        raise Failure("%s\n--- the report:\n%s" % (e, report))


# The panels whose panel-stacks failure must come with console lines that
# repeat it: the module, the lines after the plugin's load and its window's
# opening (the window's first frame; a button under a tree node, named by
# its path), and the error that the host gives when it runs them.
REPEATED = [
    ("opentree", ["ui frame"], "left 1 tree node open"),
    ("hiddenpanel", ['ui click "Advanced/Arm"'], "left 1 ID pushed"),
]
LINES_HEADER = "the frames that still fail, as console lines for ostrevin-host:"


def check_panel_lines(args, host, env):
    """A panel-stacks failure names its widget and prints the console lines
    that repeat it, and running exactly those lines in the host gives the
    panel's fault."""
    for module, want, said in REPEATED:
        path = args.modules[module]
        status, lines, err = run(host, ["validate", path, "--only", "panel-stacks", "--seed", "11",
                                        "--strictness", "2"], env)
        report = "\n".join(lines) + "\n" + err
        try:
            expect(status == 1 and verdicts(lines).get("panel-stacks", ("",))[0] == "FAILED",
                   "%s: panel-stacks did not fail (status %d)" % (module, status))
            expect(LINES_HEADER in [l.strip() for l in lines], "%s: no console lines" % module)
            steps = details(lines, "panel-stacks")[1:]
            expect(steps[:2] == ['plugin load "%s"' % path, 'ui open "Bad panel"'],
                   "%s: the lines do not load the plugin and open its window: %s" % (module, steps[:2]))
            expect(steps[2:] == want, "%s: the lines after the open are not %s: %s" % (module, want, steps[2:]))
            words = []
            for step in steps:
                words += ["-c", step]
            code, out, host_err = run(host, words, env)
            expect(host_err == "error: BadPanel's panel %s; its settings window is closed\n" % said,
                   "%s: the host said %r" % (module, host_err))
            expect(code == 1, "%s: the host ended with status %d" % (module, code))
        except Failure as e:
            raise Failure("%s\n--- the report:\n%s" % (e, report))


# What a plugin's onLoad changes of the process (the fixture tinker's act,
# in OSTREVIN_TINKER_LOAD), and the words of the host's note on it: every
# check of the load cycles fails with the note, at the first load.
GUARDED = [
    ("chdir /", ["Tinker's onLoad changed the working folder to \"", "\"; the host put it back"]),
    ("uselocale C.UTF-8", ["Tinker's onLoad changed the thread's locale; the host put it back"]),
    ("signals", ["Tinker's onLoad changed the signal actions ("]),
]
CYCLE_CHECKS = ["load", "handles", "registrations", "really-unloads"]


def check_guard(args, host, env):
    """A change of the process that the host put back fails the checks of
    the load cycles, naming the plugin's call and the step."""
    for act, said in GUARDED:
        if args.platform == "windows" and act == "signals":
            continue  # a check's process there leaves the C library's signals at their defaults
        if args.platform == "windows" and act.startswith("uselocale"):
            # The per-thread mode there: what setlocale then names changed.
            act = "uselocale German_Germany.1252"
            said = ["Tinker's onLoad changed the locale to \"German_Germany.1252\"; the host put it back"]
        status, lines, err = run(host, ["validate", args.modules["tinker"], "--only", ",".join(CYCLE_CHECKS),
                                        "--seed", "1"], dict(env, OSTREVIN_TINKER_LOAD=act))
        found = verdicts(lines)
        report = "\n".join(lines) + "\n" + err
        expect(status == 1, "%s: exit status %d\n%s" % (act, status, report))
        for check in CYCLE_CHECKS:
            verdict, text = found.get(check, ("none", ""))
            expect(verdict == "FAILED" and all(part in text for part in said) and
                   text.endswith("at step: cycle 1: loading"),
                   "%s: %s says %s %r\n%s" % (act, check, verdict, text, report))


# What else the panel sweep fails, at every seed: the module, the act that
# its environment picks, texts of the FAILED line, the console lines that
# the report must give (among others), and what the plain host says when it
# runs them.
ACT_LINES = ['ui open "Panel faults"', 'ui click "More"', 'ui click "Act"']
PANEL_FAULTS = [
    ("panelfaults", {"PANELFAULTS_ACT": "frame"},
     ['(sweep: the widget "More/Act" clicked): drawSettings ran "ui frame": ui frame cannot run while a frame is drawn'],
     ACT_LINES, "error: ui frame cannot run while a frame is drawn (a panel's drawSettings ran it)"),
    ("panelfaults", {"PANELFAULTS_ACT": "chdir"},
     ['(sweep: the widget "More/Act" clicked): PanelFaults\'s drawSettings changed the working folder'],
     ACT_LINES, "note: PanelFaults's drawSettings changed the working folder"),
    # A hang comes with the lines that lead up to it, which hang the plain
    # host (its --plugin-timeout notes the call that runs on).
    ("panelfaults", {"PANELFAULTS_ACT": "hang"},
     ['hung: no progress for 3 seconds, killed at step: cycle 1: frame ', '(sweep: the widget "More/Act" clicked)'],
     ACT_LINES, None),
    # A widget that no label names is pressed where it stands.
    ("panelfaults", {"PANELFAULTS_ACT": "unnamed"},
     ["(sweep: the widget at 52,92 clicked): drawSettings left ids 1 -> 2"],
     ['ui click "More"', "ui mouse 36 76 down", "ui mouse 36 76 up"], "error: PanelFaults's panel left 1 ID pushed"),
    ("badpanel", {"BADPANEL_ACT": "notitle"},
     ["cycle 1: BadPanel's settingsTitle() is empty, so its settings window has no caption"],
     ['ui open "BadPanel"'], "error: ui open: BadPanel's settingsTitle() is empty"),
    ("badpanel", {"BADPANEL_ACT": "titlethrow"},
     ["cycle 1: BadPanel's settingsTitle() threw, so its settings window has no caption (BadPanel: settingsTitle "
      "threw: no title today)"],
     ['ui open "BadPanel"'], "error: ui open: BadPanel's settingsTitle() threw"),
    ("badpanel", {"BADPANEL_ACT": "end"},
     ["cycle 1, frame 1: drawSettings left windows 2 -> 1 (1 window ended that it did not begin)"],
     ['ui open "Bad panel"', "ui frame"], "error: BadPanel's panel left 1 window ended that it did not begin"),
]


def check_panel_faults(args, host, env):
    """Each of PANEL_FAULTS fails panel-stacks at seeds 1, 2 and 3 with its
    reason, and the report's console lines, run in the plain host, show it
    there again (a hang: hang it again)."""
    for module, act, texts, want, shown in PANEL_FAULTS:
        path = args.modules[module]
        run_env = dict(env, **act)
        for seed in ("1", "2", "3"):
            timeout = ["--timeout", "3"] if shown is None else []
            status, lines, err = run(host, ["validate", path, "--only", "panel-stacks", "--seed", seed] + timeout,
                                     run_env)
            report = "\n".join(lines) + "\n" + err
            where = "%s %s at seed %s" % (module, act, seed)
            try:
                found = verdicts(lines).get("panel-stacks", ("", ""))
                expect(status == 1 and found[0] == "FAILED", "%s: panel-stacks did not fail" % where)
                for text in texts:
                    expect(text in found[1], "%s: the FAILED line does not say %r" % (where, text))
                steps = details(lines, "panel-stacks")
                expect(steps and "as console lines for ostrevin-host:" in steps[0], "%s: no console lines" % where)
                expect(all(w in steps for w in want), "%s: the lines %s do not hold %s" % (where, steps[1:], want))
                if shown is None:
                    hangs_again(host, where, steps[1:], "PanelFaults's drawSettings has run for more than ", run_env)
                    continue
                with tempfile.TemporaryDirectory() as data:
                    words = ["--data", data]
                    for step in steps[1:]:
                        words += ["-c", step]
                    _, _, host_err = run(host, words, run_env)
                expect(shown in host_err, "%s: the lines %s do not show it in the host: %r" % (where, steps[1:], host_err))
            except Failure as e:
                raise Failure("%s\n--- the report:\n%s" % (e, report))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--platform", choices=["native", "windows"], required=True)
    ap.add_argument("--module", action="append", default=[])
    ap.add_argument("case")
    args = ap.parse_args()
    args.modules = dict(m.split("=", 1) for m in args.module)
    host = [args.host]
    # This run's own mark, unique among the processes running now.
    os.environ[RUN_MARK] = "%d-%s" % (os.getpid(), uuid.uuid4().hex)
    env = dict(os.environ)
    # A crash reaches the validator as the platform's signal, not as a
    # sanitizer's report (in the sanitizer build).
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":handle_segv=0"
    try:
        if args.case == "options":
            check_options(args, host, env)
        elif args.case == "panel-lines":
            check_panel_lines(args, host, env)
        elif args.case == "panel-faults":
            check_panel_faults(args, host, env)
        elif args.case == "interrupt":
            check_interrupt(args, host, env)
        elif args.case == "guard":
            check_guard(args, host, env)
        else:
            check_module(args, host, args.case, env)
    except Failure as e:
        print("FAILED:", e)
        return 1
    except subprocess.TimeoutExpired as e:
        print("FAILED: the validator did not end:", e)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
