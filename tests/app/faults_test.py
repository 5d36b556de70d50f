#!/usr/bin/env python3
"""What the host does when plugin code crashes or never returns: a crash is
reported on standard error (the plugin, its call and its frames) and ends
the host with the crash's signal; an ending signal while a call hangs says
which call the host waits for, and a second signal, or 3 seconds, ends the
host with the signal; --plugin-timeout notes a call that runs too long.

    faults_test.py HOST MODULES [windows] [unittest arguments]

MODULES is the folder of the test plugin modules. With `windows`, HOST is
the Windows build's, run under Wine, and only its crash report is tested:
the exception's code and place, status 1, no debugger's dump.
"""
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import files_test  # its lookup of a test module by name

HOST = ""
# What the host under test has, as its build says: "window", "line-editing",
# "pictures" (comma-separated; unset: all of them).
HOST_HAS = set(os.environ.get("OSTREVIN_HOST_HAS", "window,line-editing,pictures").split(","))
MODULES = ""
BOUND = 120  # seconds: a hung host fails the test instead of hanging it

def module(name):
    files_test.MODULES = MODULES
    return files_test.module(name)


def no_core_dump():
    # A crash's core dump would only take time and space.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Lines:
    """A pipe read a line at a time, each wait bounded."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            ready, _, _ = select.select([self.fd], [], [], BOUND)
            if not ready:
                raise AssertionError("no line came; so far: %r" % self.buffer)
            data = os.read(self.fd, 65536)
            if not data:
                raise AssertionError("the output ended; so far: %r" % self.buffer)
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace")

    def line_after_slow_calls(self):
        """The next line that is no --plugin-timeout note: on a loaded
        machine any call may pass a short limit."""
        while True:
            line = self.line()
            if not re.match(r"note: .* has run for more than [0-9.]+ seconds?$", line):
                return line

    def rest(self):
        data = self.buffer
        while True:
            chunk = os.read(self.fd, 65536)
            if not chunk:
                return (data).decode(errors="replace")
            data += chunk


class Temporary(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.runs = 0
        self.fresh()

    def tearDown(self):
        self.tmp.cleanup()

    def fresh(self):
        """A data folder of its own, for each case of a table."""
        self.runs += 1
        self.data = os.path.join(self.tmp.name, "data%d" % self.runs)
        os.mkdir(self.data)

    def start(self, args, env=None):
        host = subprocess.Popen([HOST, "--data", self.data] + args, stdin=subprocess.DEVNULL, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=no_core_dump)
        self.addCleanup(self.stop, host)
        return host

    def stop(self, host):
        if host.poll() is None:
            host.kill()
        host.communicate()

    def assert_kept(self, setting):
        # Each change of a setting is on disk when it is made: the next start
        # folds what a crashed or killed host left, so config.cfg holds it
        # after one more run of the host.
        subprocess.run([HOST, "--data", self.data, "-c", "echo"], stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=BOUND)
        self.assertIn(setting.encode() + b"\n", read(os.path.join(self.data, "config.cfg")))


def lines(*words):
    args = []
    for line in words:
        args += ["-c", line]
    return args


class Crashes(Temporary):
    """A crash names the plugin and its call, and where it crashed, then
    ends the host with the crash's own signal."""

    def test_a_crash_is_reported_with_the_call_and_its_frames(self):
        faults = ["--plugin", module("faults")]
        cases = [
            # what, arguments, signal, the call named, a frame that must be among them
            ("a command", ["--plugin", module("crashcommand")] + lines("crash_setting 4", "crash_now"),
             signal.SIGSEGV, 'CrashCommand\'s command "crash_now"', r"CrashCommand.* at \S*crashcommand\.cpp:\d+ ",
             'crash_setting "4"'),
            ("onLoad", ["--plugin", "Quorbel"] + lines("quorbel_scale_blue 2.5", "plugin load " + module("crashonload")),
             signal.SIGSEGV, "CrashOnLoad's onLoad", r"CrashOnLoad::onLoad\(\) at \S*crashonload\.cpp:\d+ ",
             'quorbel_scale_blue "2.5"'),
            ("a null car", faults + lines("faults_setting 3", "faults_car"),
             signal.SIGSEGV, 'Faults\'s command "faults_car"', r"scaleTheMissingCar\(\) at \S*faults\.cpp:\d+ ",
             'faults_setting "3"'),
            ("a call through a null pointer", faults + lines("faults_setting 3", "faults_nullcall"),
             signal.SIGSEGV, 'Faults\'s command "faults_nullcall"', r"callTheMissingFunction\(\) at \S*faults\.cpp:\d+ ",
             'faults_setting "3"'),
            ("an abort", faults + lines("faults_setting 3", "faults_abort"),
             signal.SIGABRT, 'Faults\'s command "faults_abort"', r"at \S*faults\.cpp:\d+ ", 'faults_setting "3"'),
            ("a stack overflow", faults + lines("faults_setting 3", "faults_overflow"),
             signal.SIGSEGV, 'Faults\'s command "faults_overflow"', r"overflowTheStack\(int\).* at \S*faults\.cpp:\d+ ",
             'faults_setting "3"'),
        ]
        for what, args, sig, call, frame, setting in cases:
            with self.subTest(what=what):
                self.fresh()
                host = self.start(args)
                _, err = host.communicate(timeout=BOUND)
                err = err.decode(errors="replace")
                self.assertEqual(host.returncode, -sig, err)
                reports = [l for l in err.splitlines() if l.startswith("error: ")]
                self.assertEqual(len(reports), 1, err)
                self.assertIn(call, reports[0])
                self.assertIn(sig.name, reports[0])
                frames = [l for l in err.splitlines() if l.startswith("#")]
                self.assertTrue(frames, err)
                for f in frames:
                    self.assertRegex(f, r"^#\d+ .* \(\S+\+0x[0-9a-f]+\)$")
                self.assertTrue(any(re.search(frame, f) for f in frames), err)
                self.assert_kept(setting)

    def test_a_crash_as_a_module_starts_up_names_the_module(self):
        # Its static constructors run before any call of the plugin's.
        env = dict(os.environ, STATICFAULT="1")
        host = self.start(["--plugin", "Quorbel"] + lines("quorbel_scale_blue 2.5", "plugin load " + module("staticfault")),
                          env=env)
        _, err = host.communicate(timeout=BOUND)
        err = err.decode(errors="replace")
        self.assertEqual(host.returncode, -signal.SIGSEGV, err)
        self.assertIn("error: %s's module start-up crashed (SIGSEGV" % os.path.basename(module("staticfault")),
                      err.splitlines()[0] if err else "", err)
        self.assert_kept('quorbel_scale_blue "2.5"')

    def test_a_crash_in_the_hosts_own_code_names_the_host(self):
        host = subprocess.Popen([HOST, "--plugin", "Quorbel"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=no_core_dump)
        self.addCleanup(self.stop, host)
        host.stdin.write(b"echo ready\n")
        host.stdin.flush()
        self.assertEqual(Lines(host.stdout).line(), "ready")
        host.send_signal(signal.SIGSEGV)
        _, err = host.communicate(timeout=BOUND)
        err = err.decode(errors="replace")
        self.assertEqual(host.returncode, -signal.SIGSEGV, err)
        self.assertEqual(err.splitlines()[0], "error: the host crashed (SIGSEGV: a bad memory access)", err)


class Hangs(Temporary):
    """An ending signal while a plugin call never returns: a note names the
    call; a second signal, or 3 seconds after the first, ends the host with
    the signal."""

    NOTE = ('note: the host waits for Faults\'s command "faults_spin" to return; '
            "a second signal, or 3 seconds, ends it")

    def spinning(self):
        host = self.start(["--plugin", module("faults")] + lines("faults_setting 7", "faults_spin", "echo not reached"))
        err = Lines(host.stderr)
        self.assertEqual(err.line(), "faults: spinning")
        return host, err

    def test_a_signal_during_a_hung_call_is_noted_and_ends_the_host(self):
        cases = [
            # the signals sent, one after the other once the note came
            (signal.SIGTERM,),
            (signal.SIGTERM, signal.SIGTERM),
            (signal.SIGINT,),
            (signal.SIGINT, signal.SIGINT),
            (signal.SIGHUP, signal.SIGTERM),
        ]
        for signals in cases:
            with self.subTest(signals=[s.name for s in signals]):
                self.fresh()
                host, err = self.spinning()
                host.send_signal(signals[0])
                self.assertEqual(err.line(), self.NOTE)
                for sig in signals[1:]:
                    host.send_signal(sig)
                host.wait(timeout=BOUND)
                self.assertEqual(host.returncode, -signals[0], err.rest())
                self.assertEqual(err.rest(), "")
                self.assertNotIn(b"not reached", host.stdout.read())
                self.assert_kept('faults_setting "7"')

    def released_after_the_note(self, setting):
        """A host whose faults_wait gets SIGTERM, then, once the note came,
        the file it waits for; the lines `setting` run before."""
        released = os.path.join(self.tmp.name, "released")
        host = self.start(["--plugin", module("faults")] + lines(*setting, "faults_wait " + released,
                                                                 "echo not reached"))
        err = Lines(host.stderr)
        self.assertEqual(err.line(), "faults: waiting for the file")
        host.send_signal(signal.SIGTERM)
        self.assertEqual(err.line(), 'note: the host waits for Faults\'s command "faults_wait" to return; '
                         "a second signal, or 3 seconds, ends it")
        open(released, "w").close()
        return host, err

    def test_a_call_that_returns_after_the_signal_lets_the_host_end_as_before(self):
        host, err = self.released_after_the_note(["faults_setting 6"])
        host.wait(timeout=BOUND)
        self.assertEqual(host.returncode, 143, err.rest())
        self.assertEqual(host.stdout.read(), b"")
        self.assertIn(b'faults_setting "6"\n', read(os.path.join(self.data, "config.cfg")))

    def test_a_call_that_hangs_on_the_way_to_the_end_is_waited_for_from_its_start(self):
        host, err = self.released_after_the_note(["faults_setting 5", "faults_unload_spins 1"])
        self.assertEqual(err.line(), "faults: spinning in onUnload")
        self.assertEqual(err.line(), "note: the host waits for Faults's onUnload to return; "
                         "a second signal, or 3 seconds, ends it")
        host.wait(timeout=BOUND)
        self.assertEqual(host.returncode, -signal.SIGTERM, err.rest())
        self.assertEqual(host.stdout.read(), b"")
        self.assert_kept('faults_setting "5"')

    def test_a_hung_panel_in_the_window_ends_on_a_signal(self):
        if "window" not in HOST_HAS:
            self.skipTest("this build has no window")
        if not shutil.which("Xvfb"):
            self.skipTest("no Xvfb")
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x900x24", "-nolisten",
                                 "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(lambda: (xvfb.terminate(), xvfb.wait()))
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        self.assertTrue(number, "Xvfb gave no display")
        env = dict(os.environ, DISPLAY=":" + number)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        # The timeout's note says that the panel's call runs in the window.
        host = self.start(["--plugin-timeout", "0.5", "--plugin", module("hangpanel"), "-c", "hang_setting 3", "-c",
                           "ui open HangPanel", "--window"], env=env)
        err = Lines(host.stderr)
        wanted = "note: HangPanel's drawSettings has run for more than 0.5 seconds"
        for line in iter(err.line, wanted):
            self.assertRegex(line, r"^note: .* has run for more than 0\.5 seconds$")
        host.send_signal(signal.SIGTERM)
        self.assertEqual(err.line(), "note: the host waits for HangPanel's drawSettings to return; "
                         "a second signal, or 3 seconds, ends it")
        host.wait(timeout=BOUND)
        self.assertEqual(host.returncode, -signal.SIGTERM, err.rest())
        self.assert_kept('hang_setting "3"')

    def test_plugin_timeout_notes_a_long_call(self):
        host = self.start(["--plugin-timeout", "0.2", "--plugin", module("faults")] +
                          lines("faults_setting 7", "faults_spin", "echo not reached"))
        err = Lines(host.stderr)
        self.assertEqual(err.line_after_slow_calls(), "faults: spinning")
        self.assertEqual(err.line(), 'note: Faults\'s command "faults_spin" has run for more than 0.2 seconds')
        host.send_signal(signal.SIGTERM)
        self.assertEqual(err.line(), self.NOTE)
        host.send_signal(signal.SIGTERM)
        host.wait(timeout=BOUND)
        self.assertEqual(host.returncode, -signal.SIGTERM)

    def test_plugin_timeout_changes_nothing_else(self):
        args = ["--plugin", "Quorbel", "-c", "quorbel_scale_blue 2", "-c", "ui open Quorbel", "-c", "ui frame 3",
                "-c", "quorbel_scale_blue", "-c", "no_such_command"]
        plain = subprocess.run([HOST] + args, capture_output=True, timeout=BOUND)
        for timeout in ["5", "0.001", "86400"]:
            with self.subTest(timeout=timeout):
                timed = subprocess.run([HOST, "--plugin-timeout", timeout] + args, capture_output=True,
                                       timeout=BOUND)
                self.assertEqual((timed.returncode, timed.stdout), (plain.returncode, plain.stdout))
                if timeout != "0.001":
                    self.assertEqual(timed.stderr, plain.stderr)

    def test_help_lists_plugin_timeout(self):
        usage = subprocess.run([HOST, "--help"], capture_output=True, timeout=BOUND).stdout.decode()
        self.assertIn("[--plugin-timeout SECONDS]", usage)
        self.assertIn("\n  --plugin-timeout SECONDS\n", usage)

    def test_plugin_timeout_refuses_what_is_no_time(self):
        for value in ["0", "-1", "soon", "1,5", "", "1e9"]:
            with self.subTest(value=value):
                result = subprocess.run([HOST, "--plugin-timeout=" + value, "-c", "echo x"], capture_output=True,
                                        timeout=BOUND)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith(b"error: --plugin-timeout needs "), result.stderr)


class WindowsCrashes(Temporary):
    """Under Windows a crash names the plugin and its call, the exception's
    code and the module and offset where it came, and ends the host with
    status 1, without a debugger."""

    def test_a_crash_is_reported_with_the_exception_and_its_place(self):
        cases = [
            ("a command", ["--plugin", module("crashcommand")] + lines("crash_setting 4", "crash_now"),
             r'error: CrashCommand\'s command "crash_now" crashed \(exception 0xC0000005 \(access violation\) '
             r"at crashcommand\.dll\+0x[0-9a-f]+\)$", 'crash_setting "4"'),
            ("onLoad", ["--plugin", "Quorbel"] + lines("quorbel_scale_blue 2.5", "plugin load " + module("crashonload")),
             r"error: CrashOnLoad's onLoad crashed \(exception 0xC0000005 \(access violation\) "
             r"at crashonload\.dll\+0x[0-9a-f]+\)$", 'quorbel_scale_blue "2.5"'),
            ("a null car", ["--plugin", module("faults")] + lines("faults_setting 3", "faults_car"),
             r'error: Faults\'s command "faults_car" crashed \(exception 0xC0000005 \(access violation\) '
             r"at faults\.dll\+0x[0-9a-f]+\)$", 'faults_setting "3"'),
            ("an abort", ["--plugin", module("faults")] + lines("faults_setting 3", "faults_abort"),
             r'error: Faults\'s command "faults_abort" crashed \(abort\(\) was called\)$', 'faults_setting "3"'),
        ]
        for what, args, report, setting in cases:
            with self.subTest(what=what):
                self.fresh()
                host = self.start(args)
                _, err = host.communicate(timeout=BOUND)
                err = err.decode(errors="replace").replace("\r\n", "\n")
                self.assertEqual(host.returncode, 1, err)
                reports = [l for l in err.splitlines() if l.startswith("error: ")]
                self.assertEqual(len(reports), 1, err)
                self.assertRegex(reports[0], report)
                # Nothing of a debugger: no dump of registers or of a backtrace.
                for dump in ("Unhandled exception", "Backtrace", "Register dump", "winedbg"):
                    self.assertNotIn(dump, err)
                self.assert_kept(setting)


def main():
    global HOST, MODULES
    HOST, MODULES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rest = sys.argv[3:]
    if rest[:1] == ["windows"]:
        rest = rest[1:] or ["WindowsCrashes"]
    elif not any(not a.startswith("-") for a in rest):
        rest += ["Crashes", "Hangs"]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
