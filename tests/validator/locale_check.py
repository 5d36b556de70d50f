#!/usr/bin/env python3
"""Runs `ostrevin-host validate --only locale` where the machine has no
locale with a decimal comma, and checks that the check still runs: it makes
one with localedef into the user's cache (XDG_CACHE_HOME) at first use, a
second run takes it from there, and where none can be made the check fails
from strictness 5 on with why and what to install (skipped, with the same
reason, below). A plugin that sets the process's locale from the user's
(setlocale(LC_ALL, "")) or gives its thread one of its own (uselocale)
fails the check, which names the plugin's call.

  locale_check.py --host HOST --platform native|windows --modules DIR --quorbel FILE CASE

HOST may be a wrapper that runs the Windows host under Wine. CASE is a row
of CASES.
"""
import argparse
import os
import platform
import subprocess
import sys
import tempfile
import time

# The stranger's table test runs the host as this one does.
from stranger_check import Failure, expect, module_path, run

SEEDS = ["1", "2", "3"]

# The words of a FAILED or skip line when no comma locale can be had.
NO_LOCALE = ["no locale with a decimal comma on this machine", "Debian's package locales", "--skip locale"]


def line_of(out, check):
    """The report's line for `check` (ok, FAILED or skip), or None."""
    return next((l for l in out.splitlines() if l.split()[1:2] == [check]), None)


class Machine:
    """A machine without a comma locale: the locale search (LOCPATH) at an
    empty folder, the user's cache a new one, and, when `localedef` is
    given, a localedef of that script first on PATH."""

    def __init__(self, folder, localedef=None):
        self.folder = folder
        self.cache = os.path.join(folder, "cache")
        self.calls = os.path.join(folder, "localedef-calls")
        empty = os.path.join(folder, "no-locales")
        os.makedirs(empty, exist_ok=True)
        self.env = dict(os.environ, LOCPATH=empty, XDG_CACHE_HOME=self.cache)
        self.env.pop("LC_ALL", None)
        self.env.pop("LANG", None)
        if localedef is not None:
            self.fake_localedef(localedef)

    def fake_localedef(self, script):
        """A localedef that notes each call in `calls`, then runs `script`."""
        bin_folder = os.path.join(self.folder, "bin")
        os.makedirs(bin_folder, exist_ok=True)
        path = os.path.join(bin_folder, "localedef")
        with open(path, "w") as f:
            f.write("#!/bin/sh\necho called >> '%s'\n%s\n" % (self.calls, script))
        os.chmod(path, 0o755)
        self.env["PATH"] = bin_folder + os.pathsep + os.environ.get("PATH", "")

    def localedef_calls(self):
        if not os.path.exists(self.calls):
            return 0
        with open(self.calls) as f:
            return len(f.read().split())

    def made(self):
        """The locale's folder in the cache, for this C library."""
        return os.path.join(self.cache, "ostrevin", "locale", platform.libc_ver()[1], "de_DE.UTF-8")

    def validate(self, args, module, *more):
        return run(args.host + ["validate", module, "--seed", "1"] + list(more), env=self.env)


def case_made(args):
    """No comma locale: one is made into the cache, the check runs on it."""
    with tempfile.TemporaryDirectory() as folder:
        machine = Machine(folder)
        # What a run that was ended while it made one left behind an hour ago.
        stale = os.path.join(os.path.dirname(machine.made()), ".making-1")
        os.makedirs(os.path.join(stale, "de_DE.UTF-8"))
        an_hour_ago = time.time() - 3600
        os.utime(stale, (an_hour_ago, an_hour_ago))
        status, out, err = machine.validate(args, args.quorbel, "--only", "locale")
        expect(status == 0 and (line_of(out, "locale") or "").startswith("ok "),
               "Quorbel does not pass the locale check with a locale made into the cache:\n%s%s" % (out, err))
        expect(os.path.exists(os.path.join(machine.made(), "LC_NUMERIC")),
               "the cache holds no locale at %s" % machine.made())
        left = [n for n in os.listdir(os.path.dirname(machine.made())) if n != "de_DE.UTF-8"]
        expect(not left, "the making left %s in the cache" % left)
        status, out, err = machine.validate(args, module_path(args, "localelog"), "--only", "locale")
        line = line_of(out, "locale") or ""
        expect(status == 1 and line.startswith("FAILED ") and "\"the value is 2,500000\" under de_DE.UTF-8" in line,
               "localelog does not fail the locale check under the locale made:\n%s%s" % (out, err))


def case_cached(args):
    """A second run takes the locale from the cache: its localedef, one
    that would fail, is never called."""
    with tempfile.TemporaryDirectory() as folder:
        machine = Machine(folder)
        status, out, err = machine.validate(args, args.quorbel, "--only", "locale")
        expect(status == 0, "the first run fails:\n%s%s" % (out, err))
        machine.fake_localedef("exit 1")
        status, out, err = machine.validate(args, args.quorbel, "--only", "locale")
        expect(status == 0 and (line_of(out, "locale") or "").startswith("ok "),
               "the second run does not pass with the cache's locale:\n%s%s" % (out, err))
        expect(machine.localedef_calls() == 0,
               "the second run called localedef %d times, with the locale in the cache" % machine.localedef_calls())


def case_at_once(args):
    """Two validators on an empty cache at the same time both run the check
    on a whole locale, and leave one in the cache."""
    with tempfile.TemporaryDirectory() as folder:
        machine = Machine(folder)
        command = args.host + ["validate", args.quorbel, "--only", "locale", "--seed", "1"]
        runs = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=machine.env)
                for _ in range(2)]
        for p in runs:
            out = p.communicate(timeout=900)[0].decode("utf-8", "replace")
            expect(p.returncode == 0 and (line_of(out, "locale") or "").startswith("ok "),
                   "one of two validators at once does not pass:\n%s" % out)
        names = os.listdir(os.path.dirname(machine.made()))
        expect(names == ["de_DE.UTF-8"], "the cache holds %s, not the one locale" % names)


def case_none(args):
    """No way to make one (a localedef that fails, an empty cache): the
    check fails at strictness 5 with why, is skipped at 1, and --skip
    locale leaves it out."""
    with tempfile.TemporaryDirectory() as folder:
        machine = Machine(folder, localedef="echo 'localedef: cannot open the sources' >&2; exit 4")
        status, out, err = machine.validate(args, args.quorbel, "--only", "locale", "--strictness", "5")
        line = line_of(out, "locale") or ""
        expect(status == 1 and line.startswith("FAILED "), "no locale does not fail at strictness 5:\n%s%s" % (out, err))
        for text in NO_LOCALE + ["localedef could not make de_DE.UTF-8 (exit status 4: localedef: cannot open the sources)"]:
            expect(text in line, "the FAILED line does not say %r:\n%s" % (text, line))
        status, out, err = machine.validate(args, args.quorbel, "--only", "locale", "--strictness", "1")
        line = line_of(out, "locale") or ""
        expect(status == 0 and line.startswith("skip ") and all(t in line for t in NO_LOCALE),
               "no locale is not skipped, with why, at strictness 1:\n%s%s" % (out, err))
        expect(out.rstrip().endswith("0 passed, 0 failed, 1 skipped"), "the closing line does not count the skip:\n%s" % out)
        status, out, err = machine.validate(args, args.quorbel, "--skip", "locale")
        expect(status == 0 and line_of(out, "locale") is None and "FAILED" not in out,
               "--skip locale does not pass without a comma locale:\n%s%s" % (out, err))
        expect(not os.path.exists(machine.made()), "a failing localedef left a locale in the cache")


def plugin_case(fault, texts, windows_texts=None):
    """The stranger with `fault` fails the check, its line holding `texts`
    (`windows_texts` under Windows, where they differ)."""
    def check(args):
        wanted = windows_texts if args.platform == "windows" and windows_texts else texts
        path = module_path(args, "stranger_" + fault)
        for seed in SEEDS:
            status, out, err = run(args.host + ["validate", path, "--only", "locale", "--seed", seed])
            where = "stranger_%s at seed %s" % (fault, seed)
            line = line_of(out, "locale") or ""
            expect(status == 1 and line.startswith("FAILED "),
                   "%s does not fail the locale check:\n%s%s" % (where, out, err))
            for text in wanted:
                expect(text in line, "%s: the FAILED line does not say %r:\n%s" % (where, text, line))
    return check


# The cases. The first four make the locale with localedef: POSIX only
# (the C runtime of Windows has its locales built in).
CASES = {
    "made": case_made,
    "cached": case_cached,
    "at-once": case_at_once,
    "none": case_none,
    "setlocale": plugin_case("setlocale", ["the plugin set the process's locale to ", "command \"stranger label 1\"",
                                           "Stranger's command \"stranger\" changed the locale to "]),
    # Windows: the guard sees the plugin's per-thread setlocale as a change
    # of the locale that setlocale names.
    "uselocale": plugin_case("uselocale", ["the plugin gave its thread a locale of its own",
                                           "command \"stranger label 1\"",
                                           "Stranger's command \"stranger\" changed the thread's locale"],
                             ["the plugin set the process's locale to \"German_Germany.1252\"",
                              "command \"stranger label 1\"",
                              "Stranger's command \"stranger\" changed the locale to "]),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--platform", required=True, choices=["native", "windows"])
    parser.add_argument("--modules", required=True)
    parser.add_argument("--quorbel", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.host = [args.host]
    try:
        CASES[args.case](args)
    except Failure as e:
        return "FAIL: " + str(e)  # sys.exit writes it and exits with 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
