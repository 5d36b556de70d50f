#!/usr/bin/env python3
"""The ostrevin-host program seen from outside: the signals that end it, the
scripts it runs or refuses, its options, and the words of its help against
its manual, docs/host.md.

    host_test.py HOST MANUAL VERSION [unittest arguments]

VERSION is the plugin's, as the build gives it.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

HOST = ""
# What the host under test has, as its build says: "window", "line-editing",
# "pictures" (comma-separated; unset: all of them).
HOST_HAS = set(os.environ.get("OSTREVIN_HOST_HAS", "window,line-editing,pictures").split(","))
MANUAL = ""  # the host's manual, docs/host.md
VERSION = ""
BOUND = 120  # seconds: a hung host fails the test instead of hanging it


def run(args, cwd=None, stdin=subprocess.DEVNULL):
    return subprocess.run([HOST] + args, cwd=cwd, stdin=stdin, capture_output=True, timeout=BOUND)


def plugins_folder():
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(HOST))), "plugins")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


class Signals(unittest.TestCase):
    """An ending signal saves the settings as a normal exit does, then ends
    with 128 + its number, whatever the host was doing."""

    # Lines that never end on their own: the signal must end them.
    ENDLESS = ["ui frame 100000"] * 1000

    def test_settings_are_saved_and_the_status_tells_the_signal(self):
        cases = [
            ("a script", signal.SIGTERM, 143),
            ("a script", signal.SIGHUP, 129),
            ("a script", signal.SIGINT, 130),
            ("-c lines", signal.SIGTERM, 143),
            ("-c lines", signal.SIGINT, 130),
            ("a long wait", signal.SIGTERM, 143),
            ("a long wait", signal.SIGINT, 130),
            ("piped input", signal.SIGTERM, 143),
            ("piped input", signal.SIGHUP, 129),
            ("piped input", signal.SIGINT, 130),
        ]
        start = ["quorbel_scale_blue 2.5", "ui open Quorbel", "echo ready"]
        for how, sig, status in cases:
            with self.subTest(how=how, signal=sig.name), tempfile.TemporaryDirectory() as tmp:
                args = ["--plugin", "Quorbel", "--data", tmp]
                stdin = subprocess.DEVNULL
                if how == "a script":
                    write(os.path.join(tmp, "long.cfg"), "\n".join(start + self.ENDLESS) + "\n")
                    args.append(os.path.join(tmp, "long.cfg"))
                elif how == "-c lines":
                    for line in start + self.ENDLESS[:50]:
                        args += ["-c", line]
                elif how == "a long wait":
                    # A day of the game clock, stepped a sixtieth of a second at a time.
                    for line in start + ["wait 86400", "echo not reached"]:
                        args += ["-c", line]
                else:
                    stdin = subprocess.PIPE
                host = subprocess.Popen([HOST] + args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    if how == "piped input":
                        # The host then waits for more input: the pipe stays open.
                        host.stdin.write(("\n".join(start) + "\n").encode())
                        host.stdin.flush()
                    self.assertEqual(host.stdout.readline(), b"ready\n")
                    host.send_signal(sig)
                    _, err = host.communicate(timeout=BOUND)
                finally:
                    if host.poll() is None:
                        host.kill()
                        host.wait()
                self.assertEqual(host.returncode, status, err.decode(errors="replace"))
                self.assertEqual(err, b"")
                kept = run(["--plugin", "Quorbel", "--data", tmp, "-c", "quorbel_scale_blue"])
                self.assertEqual(kept.stdout, b'quorbel_scale_blue = "2.5"\n', "the setting was not saved")


class Scripts(unittest.TestCase):
    """What the host runs as a script, what it refuses, and how errors name
    their place."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def host(self, args):
        return run(args, cwd=self.dir)

    def check(self, result, out, err, status):
        self.assertEqual(result.stdout.decode(errors="replace"), out)
        self.assertEqual(result.stderr.decode(errors="replace"), err)
        self.assertEqual(result.returncode, status)

    def test_refused_files_give_one_line_and_status_1(self):
        module = os.path.join(plugins_folder(), "Quorbel.so")
        os.mkdir(os.path.join(self.dir, "folder"))
        cases = [
            (["folder"], "error: folder is a folder, not a script of console lines\n"),
            (["-c", "exec folder"], "error: folder is a folder, not a script of console lines\n"),
            ([module], "error: %s is not a script of console lines (it holds a NUL byte); a plugin module "
                       "is loaded with --plugin or 'plugin load'\n" % module),
            (["/dev/zero"], "error: /dev/zero is not a regular file; only files of console lines are run\n"),
            (["-c", "exec /dev/zero"], "error: /dev/zero is not a regular file; only files of console lines are run\n"),
            (["missing.cfg"], "error: cannot read missing.cfg: No such file or directory\n"),
        ]
        for args, err in cases:
            with self.subTest(args=args):
                self.check(self.host(args), "", err, 1)

    def test_a_file_that_is_running_is_not_run_inside_itself(self):
        write(os.path.join(self.dir, "self.cfg"), "echo once\nexec self.cfg\nexec self.cfg\nexec self.cfg\n")
        write(os.path.join(self.dir, "a.cfg"), "echo a\nexec b.cfg\n")
        write(os.path.join(self.dir, "b.cfg"), "echo b\nexec ./a.cfg\n")
        loop = "exec loop: self.cfg is running already (self.cfg -> self.cfg)\n"
        self.check(self.host(["self.cfg"]), "once\n",
                   "self.cfg:2: error: " + loop + "self.cfg:3: error: " + loop + "self.cfg:4: error: " + loop, 1)
        self.check(self.host(["a.cfg"]), "a\nb\n",
                   "b.cfg:2: error: exec loop: ./a.cfg is running already (a.cfg -> b.cfg -> ./a.cfg)\n", 1)

    def test_a_line_over_1_mib_is_an_error_and_the_next_lines_run(self):
        write(os.path.join(self.dir, "long.cfg"), b"echo first\necho " + b"x" * (1 << 21) + b"\necho after\n")
        self.check(self.host(["long.cfg"]), "first\nafter\n",
                   "long.cfg:2: error: the line is longer than 1 MiB; it is skipped\n", 1)
        piped = subprocess.run([HOST], input=b"echo " + b"y" * (3 << 20) + b"\necho after\n",
                               capture_output=True, timeout=BOUND)
        self.check(piped, "after\n", "error: line 1 of standard input is longer than 1 MiB; it is skipped\n", 1)

    def test_errors_name_the_file_and_line_and_a_bom_is_skipped(self):
        write(os.path.join(self.dir, "outer.cfg"), "\ufeffecho outer\r\nexec inner.cfg\nnonsense\n")
        write(os.path.join(self.dir, "inner.cfg"), "// inner\necho inner\nmatch begin\n")
        self.check(self.host(["outer.cfg"]), "outer\ninner\n",
                   "inner.cfg:3: error: usage: match create, match join, match end\n"
                   "outer.cfg:3: error: unknown command or variable 'nonsense'; 'help' lists the commands\n", 1)

    def test_control_characters_and_invalid_utf8_are_escaped(self):
        write(os.path.join(self.dir, "raw.cfg"),
              b"echo \x1b[31mred \xc3\xa9t\xc3\xa9 \xff\xfe \xc2\x85\n\x07bell\nquorbel\x08x 1\n")
        self.check(self.host(["raw.cfg"]), "\\x1b[31mred \u00e9t\u00e9 \\xff\\xfe \\xc2\\x85\n",
                   "raw.cfg:2: error: unknown command or variable '\\x07bell'; 'help' lists the commands\n"
                   "raw.cfg:3: error: unknown command or variable 'quorbel\\x08x'; 'help' lists the commands\n", 1)

    def test_output_escapes_what_a_user_or_plugin_chose(self):
        raw = test_module("rawtext")
        write(os.path.join(self.dir, "names.cfg"), b"match create\nplayer add \x1b[31mP\x07\xff 1 nocar\ncars\n")
        cases = [
            (["names.cfg"], "\\x1b[31mP\\x07\\xff orange nocar\n"),
            (["--plugin", raw, "-c", "plugin list"], 'RawText 0.0.0.1 "Writes \\x1b[31mred\\x1b[0m and \\xfe"\n'),
            (["--plugin", raw, "-c", "help rawtext_command"],
             "rawtext_command -- a command of RawText: rings\\x07 the \\xff bell\n"),
        ]
        for args, out in cases:
            with self.subTest(args=args):
                self.check(self.host(args), out, "", 0)
        listed = self.host(["--plugin", raw, "-c", "help"])
        self.assertIn("  rawtext_command (RawText)  -- rings\\x07 the \\xff bell\n", listed.stdout.decode())
        self.assertIn("-- turns \\x1b[2J the screen\n", listed.stdout.decode())
        self.assertNotIn(b"\x1b", listed.stdout)

    def test_echo_prints_each_line_before_it_runs(self):
        write(os.path.join(self.dir, "inner.cfg"), "echo in\n")
        write(os.path.join(self.dir, "show.cfg"), "// a comment\n\necho one; echo two\nexec inner.cfg\n")
        result = self.host(["--echo", "show.cfg", "-c", "echo three"])
        self.check(result, "one\ntwo\nin\nthree\n", "+ echo one; echo two\n+ exec inner.cfg\n++ echo in\n+ echo three\n", 0)

    def test_echo_marks_exec_the_same_from_every_source(self):
        write(os.path.join(self.dir, "inner.cfg"), "echo in\n")
        write(os.path.join(self.dir, "outer.cfg"), "exec inner.cfg\n")
        err = "+ exec inner.cfg\n++ echo in\n"
        self.check(self.host(["--echo", "outer.cfg"]), "in\n", err, 0)
        self.check(self.host(["--echo", "-c", "exec inner.cfg"]), "in\n", err, 0)
        piped = subprocess.run([HOST, "--echo"], input=b"exec inner.cfg\n", cwd=self.dir, capture_output=True,
                               timeout=BOUND)
        self.check(piped, "in\n", err, 0)

    def test_exec_nests_as_deep_from_every_source(self):
        # d1.cfg runs d2.cfg, ... d16.cfg runs d17.cfg, which echoes.
        for i in range(1, 17):
            write(os.path.join(self.dir, "d%d.cfg" % i), "exec d%d.cfg\n" % (i + 1))
        write(os.path.join(self.dir, "d17.cfg"), "echo deep\n")
        for first, out, err, status in [
                ("d2.cfg", "deep\n", "", 0),  # 16 execs
                ("d1.cfg", "", "d16.cfg:1: error: exec nested too deep at d17.cfg\n", 1)]:  # 17
            write(os.path.join(self.dir, "s.cfg"), "exec %s\n" % first)
            with self.subTest(first=first, source="script"):
                self.check(self.host(["s.cfg"]), out, err, status)
            with self.subTest(first=first, source="-c"):
                self.check(self.host(["-c", "exec " + first]), out, err, status)
            with self.subTest(first=first, source="standard input"):
                piped = subprocess.run([HOST], input=("exec %s\n" % first).encode(), cwd=self.dir,
                                       capture_output=True, timeout=BOUND)
                self.check(piped, out, err, status)

    def test_quit_and_exit_end_the_host_normally(self):
        for word in ("quit", "exit"):
            with self.subTest(word=word):
                result = subprocess.run([HOST, "--data", self.dir, "-c", "echo before", "-c", word, "-c", "echo after"],
                                        capture_output=True, timeout=BOUND)
                self.check(result, "before\n", "", 0)
                self.assertTrue(os.path.exists(os.path.join(self.dir, "config.cfg")))


def test_module(name):
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(HOST))), "test-modules", name + ".so")


class Failures(unittest.TestCase):
    """An error: line means the status is not 0, whatever reported it: the
    console, a plugin's exception, a refused saved value."""

    def test_a_plugins_exception_fails_its_line(self):
        throwing = test_module("throwing")
        hook = 'error: Throwing: hook on "Function TAGame.GameEvent_TA.AddCar" threw: no room for another car\n'
        cases = [
            ("command", ["-c", "throwing_command", "-c", "echo after"],
             'error: Throwing: command "throwing_command" threw: the command gave up\n'),
            ("no message", ["-c", "throwing_nameless", "-c", "echo after"],
             'error: Throwing: command "throwing_nameless" threw an exception without a message\n'),
            ("callable", ["-c", "throwing_queue", "-c", "echo after"],
             "error: Throwing: queued callable threw: the callable gave up\n"),
            ("hook", ["-c", "match create; player add P 0", "-c", "echo after"], hook),
            ("hook in a script", ["hook.cfg"], "hook.cfg:1: " + hook),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            write(os.path.join(tmp, "hook.cfg"), "match create; player add P 0\necho after\n")
            for what, args, err in cases:
                with self.subTest(what=what):
                    result = run(["--plugin", throwing] + args, cwd=tmp)
                    self.assertEqual(result.stdout.decode(), "after\n")
                    self.assertEqual(result.stderr.decode(), err)
                    self.assertEqual(result.returncode, 1)
            piped = subprocess.run([HOST, "--plugin", throwing], input=b"throwing_command\necho after\n",
                                   capture_output=True, timeout=BOUND)
            self.assertEqual(piped.stdout, b"after\n")
            self.assertEqual(piped.returncode, 1)

    def test_a_number_followed_by_any_other_byte_is_refused(self):
        # A NUL is no end of the word: "2" then a NUL is no number, and the
        # NUL must not reach config.cfg.
        for word in (b"2\x00", b"2\x00x", b"2\x01", b"2x"):
            with self.subTest(word=word), tempfile.TemporaryDirectory() as tmp:
                lines = b"quorbel_scale_blue 1.5\nquorbel_scale_blue " + word + b"\nquorbel_scale_blue\n"
                result = subprocess.run([HOST, "--plugin", "Quorbel", "--data", tmp], input=lines,
                                        capture_output=True, timeout=BOUND)
                self.assertEqual(result.stdout, b'quorbel_scale_blue = "1.5"\n')
                self.assertIn(b"is not a number", result.stderr)
                self.assertEqual(result.returncode, 1)
                with open(os.path.join(tmp, "config.cfg"), "rb") as f:
                    saved = f.read()
                self.assertIn(b'quorbel_scale_blue "1.5"\n', saved)
                self.assertNotIn(b"\x00", saved)

    def test_a_refused_saved_value_fails_the_run_and_the_others_are_kept(self):
        with tempfile.TemporaryDirectory() as tmp:
            write(os.path.join(tmp, "config.cfg"), 'quorbel_scale_orange "abc"\nquorbel_scale_blue "2.5"\n')
            result = run(["--plugin", "Quorbel", "--data", tmp, "-c", "quorbel_scale_blue"])
            self.assertEqual(result.stdout.decode(), 'quorbel_scale_blue = "2.5"\n')
            self.assertIn("error: ", result.stderr.decode())
            self.assertIn("quorbel_scale_orange", result.stderr.decode())
            self.assertEqual(result.returncode, 1)
            with open(os.path.join(tmp, "config.cfg")) as f:
                self.assertIn('quorbel_scale_blue "2.5"', f.read())

    def test_a_failed_screenshot_fails_the_run(self):
        # A host without pictures has no screenshot command: its error would
        # be the unknown command's, with the same status.
        if "pictures" not in HOST_HAS:
            self.skipTest("this host is built without pictures")
        result = run(["-c", "screenshot /nonexistent/folder/shot.png"])
        self.assertEqual(result.stderr.decode(), "error: screenshot: cannot write /nonexistent/folder/shot.png: "
                                                 "No such file or directory\n")
        self.assertEqual(result.returncode, 1)


class OpenWindow(unittest.TestCase):
    """`ui open` takes the settings window's caption as the plugin gives it,
    or the plugin's class or module name in any case."""

    def test_ui_open_takes_the_caption_or_the_plugins_name(self):
        panel = test_module("hangpanel")  # caption "Hang", class HangPanel
        for name, err, status in [
                ("Hang", "", 0), ("HangPanel", "", 0), ("hangpanel", "", 0), ("HANGPANEL", "", 0),
                ("hang", "error: ui open: no loaded plugin has a settings window captioned 'hang', nor a plugin "
                         "of that class or module name\n", 1)]:
            with self.subTest(name=name):
                result = run(["--plugin", panel, "-c", "ui open " + name, "-c", "ui close"])
                self.assertEqual(result.stderr.decode(), err)
                self.assertEqual(result.returncode, status)


class Queue(unittest.TestCase):
    """Callables queued while the queue runs wait for its next run, as for a
    game's next tick: a timer that queues itself runs once per line or
    frame."""

    def test_a_self_queueing_timer_runs_once_per_line_or_frame(self):
        timer = test_module("selftimer")
        cases = [
            (["-c", "echo a", "-c", "echo b"], "tick 1\na\ntick 2\nb\ntick 3\n"),
            (["-c", "echo a; echo b"], "tick 1\na\ntick 2\nb\ntick 3\n"),
            (["-c", "ui frame 3"], "tick 1\ntick 2\ntick 3\ntick 4\ntick 5\n"),
        ]
        for args, out in cases:
            with self.subTest(args=args):
                result = run(["--plugin", timer] + args)
                self.assertEqual(result.stderr.decode(), "")
                self.assertEqual(result.stdout.decode(), out)
                self.assertEqual(result.returncode, 0)


class PluginFolders(unittest.TestCase):
    """A plugin NAME is looked for in the user's folder, then in the host's
    package's (found from the program's own folder); the first that has it
    gives it, and says so when it shadows another. Each case runs a copy of
    the host installed into a prefix of its own, with HOME and
    XDG_DATA_HOME set, and modules placed in the folders."""

    def layout(self, root):
        """The host copied into ROOT/prefix; the folders a case may use."""
        self.root = root
        self.prefix = os.path.join(root, "prefix")
        build = os.path.dirname(os.path.dirname(os.path.abspath(HOST)))
        for source, target in [(HOST, "bin/ostrevin-host"),
                               (os.path.join(build, "lib", "libpluginsdk.so"), "lib/libpluginsdk.so")]:
            os.makedirs(os.path.dirname(os.path.join(self.prefix, target)), exist_ok=True)
            shutil.copy2(source, os.path.join(self.prefix, target))
        self.folders = {
            "home": os.path.join(root, "home", ".local", "share", "ostrevin", "plugins"),
            "xdg": os.path.join(root, "xdg", "ostrevin", "plugins"),
            "relative xdg": os.path.join(root, "work", "data", "ostrevin", "plugins"),
            "package": os.path.join(self.prefix, "lib", "ostrevin", "plugins"),
            "beside bin": os.path.join(self.prefix, "plugins"),
            "given": os.path.join(root, "given"),
        }
        os.makedirs(os.path.join(root, "work"))
        os.makedirs(self.folders["given"])

    def place(self, module, folder):
        """`module` (Quorbel, or a test module's name) as Quorbel.so in a folder."""
        os.makedirs(self.folders[folder], exist_ok=True)
        source = os.path.join(plugins_folder(), "Quorbel.so") if module == "Quorbel" else test_module(module)
        shutil.copy2(source, os.path.join(self.folders[folder], "Quorbel.so"))

    def host(self, args, xdg):
        env = dict(os.environ, HOME=os.path.join(self.root, "home"))
        env.pop("XDG_DATA_HOME", None)
        if xdg is not None:
            env["XDG_DATA_HOME"] = os.path.join(self.root, "xdg") if xdg == "absolute" else xdg
        return subprocess.run([os.path.join(self.prefix, "bin", "ostrevin-host")] + args, env=env,
                              cwd=os.path.join(self.root, "work"), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=BOUND)

    def test_the_first_folder_that_has_the_name_gives_it(self):
        # (XDG_DATA_HOME: "absolute" for ROOT/xdg, or as given, None for
        #  unset; the modules placed as Quorbel.so; the folders searched, and
        #  their first is --plugins when it is "given"; the folder whose
        #  module loads and the class in it, or None when none loads)
        cases = [
            ("absolute", [("Quorbel", "xdg")], ["xdg", "package"], ("xdg", "Quorbel")),
            (None, [("Quorbel", "home")], ["home", "package"], ("home", "Quorbel")),
            ("", [("Quorbel", "home")], ["home", "package"], ("home", "Quorbel")),
            ("data", [("Quorbel", "relative xdg")], ["home", "package"], None),
            ("absolute", [("Quorbel", "home")], ["xdg", "package"], None),
            ("absolute", [("Quorbel", "package")], ["xdg", "package"], ("package", "Quorbel")),
            # A build tree's plugins/ beside bin/, where there is no
            # lib/ostrevin/plugins; where there is one, that is the host's.
            ("absolute", [("Quorbel", "beside bin")], ["xdg", "beside bin"], ("beside bin", "Quorbel")),
            ("absolute", [("Quorbel", "beside bin"), ("rawtext", "package")], ["xdg", "package"],
             ("package", "RawText")),
            # The same name in two folders: the first one's loads.
            ("absolute", [("Quorbel", "xdg"), ("rawtext", "package")], ["xdg", "package"], ("xdg", "Quorbel")),
            ("absolute", [("rawtext", "xdg"), ("Quorbel", "package")], ["xdg", "package"], ("xdg", "RawText")),
            # --plugins DIR searches DIR alone.
            ("absolute", [("Quorbel", "xdg"), ("Quorbel", "package")], ["given"], None),
            ("absolute", [("rawtext", "xdg"), ("Quorbel", "given")], ["given"], ("given", "Quorbel")),
        ]
        for xdg, placed, searched, loads in cases:
            with self.subTest(xdg=xdg, placed=placed, searched=searched), tempfile.TemporaryDirectory() as root:
                self.layout(root)
                for module, folder in placed:
                    self.place(module, folder)
                given = ["--plugins", self.folders["given"]] if searched == ["given"] else []
                folders = [self.folders[f] for f in searched]
                # help plugin names the folders, in order.
                helped = self.host(given + ["-c", "help plugin"], xdg)
                self.assertEqual(helped.stdout.decode().splitlines()[-len(folders):], ["    " + f for f in folders])
                # Loading at start-up and by `plugin load` finds the same file.
                for args in (["--plugin", "Quorbel", "-c", "plugin list"],
                             ["-c", "plugin load Quorbel", "-c", "plugin list"]):
                    result = self.host(given + args, xdg)
                    if loads is None:
                        self.assertIn("error: no plugin module named 'Quorbel' in the plugins folder%s %s "
                                      "(--plugins DIR sets another)\n"
                                      % ("s" if len(folders) > 1 else "", " or ".join(folders)),
                                      result.stderr.decode())
                        continue
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.decode().startswith(loads[1] + " "), result.stdout)
                    shadowed = [f for _, f in placed if f in searched and f != loads[0]]
                    note = ""
                    if shadowed:
                        note = "note: Quorbel: loading %s, the first in the plugins folders; it shadows %s\n" % (
                            os.path.join(self.folders[loads[0]], "Quorbel.so"),
                            os.path.join(self.folders[shadowed[0]], "Quorbel.so"))
                    self.assertEqual(result.stderr.decode(), note)
                # validate NAME too.
                checked = self.host(["validate", "Quorbel", "--only", "exports"] + given, xdg)
                if loads:
                    self.assertTrue(checked.stdout.decode().startswith(
                        "validating %s " % os.path.join(self.folders[loads[0]], "Quorbel.so")), checked.stdout)
                else:
                    self.assertEqual(checked.returncode, 2, checked.stdout)


class Options(unittest.TestCase):
    def test_a_value_is_never_the_next_option(self):
        cases = [
            (["--plugins", "-c", "echo ok"], "--plugins needs a folder"),
            (["--plugin", "--trace"], "--plugin needs a name or path"),
            (["--data", "-c", "echo ok"], "--data needs a folder"),
            (["-c", "--trace"], "-c needs a console line"),
            (["--size", "--window"], "--size needs WIDTHxHEIGHT in pixels, e.g. 1280x720"),
        ]
        self.assertBadArguments(cases)

    def assertBadArguments(self, cases):
        """Each (args, message): refused before anything runs, status 2."""
        for args, message in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 "error: %s\nrun 'ostrevin-host --help' for the options\n" % message)
                self.assertEqual(result.returncode, 2)

    def test_a_value_after_equals_may_start_with_a_dash(self):
        result = run(["--plugins=" + plugins_folder(), "--plugin=Quorbel", "-c", "plugin list"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(b"Quorbel "))

    def test_a_short_option_takes_its_value_after_equals_too(self):
        result = run(["-c=-x", "-c=echo ok"])
        self.assertEqual(result.stdout, b"ok\n")
        self.assertEqual(result.stderr.decode(),
                         "error: unknown command or variable '-x'; 'help' lists the commands\n")
        self.assertEqual(result.returncode, 1)
        module = os.path.join(plugins_folder(), "Quorbel.so")
        checked = run(["validate", module, "--strictness=3", "--seed=7", "--only=exports"])
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertIn(b"at strictness 3, seed 7 ", checked.stdout)

    def test_an_empty_folder_is_refused(self):
        self.assertBadArguments([(["--data="], "--data needs a folder"),
                                 (["--plugins="], "--plugins needs a folder"),
                                 (["--plugins", ""], "--plugins needs a folder"),
                                 (["--data", "", "-c", "echo ok"], "--data needs a folder")])

    def test_a_plugin_name_takes_either_suffix(self):
        for name in ("Quorbel", "quorbel", "Quorbel.so", "Quorbel.dll", "QUORBEL.DLL", "Quorbel.Dll"):
            with self.subTest(name=name):
                result = run(["--plugin", name, "-c", "plugin list"])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith(b"Quorbel %s " % VERSION.encode()))

    def test_a_missing_plugin_names_the_folders_searched(self):
        with tempfile.TemporaryDirectory() as data:
            result = subprocess.run([HOST, "--plugin", "Nope"], env=dict(os.environ, XDG_DATA_HOME=data),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=BOUND)
        self.assertEqual(result.stderr.decode(),
                         "error: no plugin module named 'Nope' in the plugins folders %s or %s (--plugins DIR sets "
                         "another)\n" % (os.path.join(data, "ostrevin", "plugins"), plugins_folder()))
        self.assertEqual(result.returncode, 2)

    def test_validate_comes_after_trace_as_the_usage_line_puts_it(self):
        module = os.path.join(plugins_folder(), "Quorbel.so")
        plain = run(["validate", module, "--seed", "7", "--strictness", "1"])
        traced = run(["--trace", "validate", module, "--seed", "7", "--strictness", "1"])
        self.assertEqual(plain.returncode, 0)
        self.assertEqual(traced.returncode, 0)
        self.assertEqual(traced.stdout, plain.stdout)
        self.assertIn(b"trace: ", traced.stderr)
        refused = run(["--data", "x", "validate", module])
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"validate takes only --trace before it", refused.stderr)


class Words(unittest.TestCase):
    """--help, help, help TOPIC and the host's manual describe the same
    options and commands."""

    OPTION = re.compile(r"(?<![\w-])(--[a-z]+|-c)(?![\w-])")

    @classmethod
    def setUpClass(cls):
        cls.usage = run(["--help"]).stdout.decode()
        with open(MANUAL, encoding="utf-8") as f:
            cls.manual = f.read()
        cls.help = run(["-c", "help"]).stdout.decode()

    def synopsis(self):
        # The manual's synopsis: the indented lines that start with the
        # program, each with the lines that continue it.
        lines = []
        for l in self.manual.splitlines():
            if l.startswith("    ostrevin-host "):
                lines.append(l.strip())
            elif lines and re.match(r"     +\[", l) and lines[-1] is not None:
                lines[-1] += " " + l.strip()
            elif lines:
                lines.append(None)
        return [l for l in lines if l]

    def test_the_options_agree(self):
        usage_lines, listed = [], set()
        for line in self.usage.splitlines():
            if line.startswith("usage:") or (usage_lines and line.startswith("       ")):
                usage_lines.append(line)
            m = re.match(r"  (--[a-z]+|-c) ", line)
            if m:
                listed.add(m.group(1))
        # The host's own options (validate's follow the word validate).
        def before_validate(lines):
            return " ".join(l.split(" validate ")[0] for l in lines)
        in_usage = set(self.OPTION.findall(before_validate(usage_lines)))
        in_manual = set(self.OPTION.findall(before_validate(self.synopsis())))
        self.assertEqual(in_usage, listed - {"--help"}, "the usage lines and the option list of --help")
        # The manual's synopsis is the full build's; --window is only where
        # the build has a window.
        if "window" not in HOST_HAS:
            in_manual.discard("--window")
        self.assertEqual(in_manual, in_usage, "the manual's synopsis and --help")
        self.assertTrue(any(" validate " in l for l in usage_lines), "--help names validate")
        self.assertTrue(any(" validate " in l for l in self.synopsis()), "the manual names validate")

    def commands_in_help(self):
        names, usages = [], {}
        section = None
        for line in self.help.splitlines():
            if not line.startswith("  "):
                section = line
                continue
            if section == "Host commands:":
                usage = line.strip().split("  -- ")[0]
                name = usage.split()[0]
                names.append(name)
                usages[name] = usage
        return names, usages

    def test_help_lists_every_command_and_how_to_leave(self):
        names, _ = self.commands_in_help()
        for name in ("quit", "exit", "ui", "help", "exec"):
            self.assertIn(name, names)
        # screenshot only where the build draws pictures.
        self.assertEqual("screenshot" in names, "pictures" in HOST_HAS)
        self.assertIn("Leave with 'quit' or 'exit'", self.help)

    def test_help_topic_tells_the_same_usage(self):
        names, usages = self.commands_in_help()
        for name in names:
            with self.subTest(topic=name):
                result = run(["-c", "help " + name])
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.decode().splitlines()[0], "usage: " + usages[name])
        ui = run(["-c", "help ui"]).stdout.decode()
        for form in ("open", "close", "frame", "click", "set", "drag", "hover", "text", "where", "mouse"):
            self.assertIn("  ui " + form, ui)
            self.assertIn(form, usages["ui"])

    def test_help_tells_whether_this_run_keeps_the_settings(self):
        with tempfile.TemporaryDirectory() as tmp:
            saved = "the settings are saved in %s" % os.path.join(tmp, "config.cfg")
            for args, says, never in [([], "the settings are not kept (--data DIR keeps them)", "are saved"),
                                      (["--data", tmp], saved, "not kept")]:
                for line in ("help", "help quit", "help exit"):
                    with self.subTest(args=args, line=line):
                        out = run(args + ["-c", line]).stdout.decode()
                        self.assertIn(says, out)
                        self.assertNotIn(never, out)

    def test_the_manual_tables_name_every_command(self):
        names, _ = self.commands_in_help()
        # Every `word ...` in the first column of the manual's tables of lines.
        in_manual = set()
        for row in re.findall(r"^\| (.*?) \|", self.manual, re.M):
            for code in re.findall(r"`([^`]+)`", row):
                in_manual.add(code.split()[0])
        self.assertEqual(set(names) - in_manual, set(), "host commands that the manual leaves out")

    def test_the_manual_lists_the_events_that_event_list_prints(self):
        lines = run(["-c", "event list"]).stdout.decode().splitlines()[1:]
        listed = [(lines[i].strip(), lines[i + 1].strip()) for i in range(0, len(lines), 2)]
        in_manual = re.findall(r"^\| `(Function [^`]+)` \| (.*?) \|$", self.manual, re.M)
        self.assertTrue(listed)
        self.assertEqual(in_manual, listed, "the manual's table of events and `event list`")


def main():
    global HOST, MANUAL, VERSION
    HOST, MANUAL, VERSION = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
