#!/usr/bin/env python3
"""The host keeps the user's data whatever a plugin or a file does: plugins
that change the locale or the working folder, config files and scripts that
are no regular files, a closed standard output, a file-size limit.

    files_test.py HOST MODULES LOCALES [unittest arguments]

MODULES is the folder of the test plugin modules, LOCALES the folder that
holds the de_DE.UTF-8 locale (a decimal comma).
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HOST = ""
# What the host under test has, as its build says: "window", "line-editing",
# "pictures" (comma-separated; unset: all of them).
HOST_HAS = set(os.environ.get("OSTREVIN_HOST_HAS", "window,line-editing,pictures").split(","))
MODULES = ""
LOCALES = ""
WINDOWS = False  # the modules are Windows DLLs, run under Wine
BOUND = 120  # seconds: a hung host fails the test instead of hanging it


def module(name):
    for suffix in (".so", ".dll"):
        path = os.path.join(MODULES, name + suffix)
        if os.path.exists(path):
            return path
    raise AssertionError("no test module " + name + " in " + MODULES)


def run(args, cwd=None, env=None, stdin=subprocess.DEVNULL):
    return subprocess.run([HOST] + args, cwd=cwd, env=env, stdin=stdin, capture_output=True, timeout=BOUND)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def comma_locale():
    env = dict(os.environ)
    env["LOCPATH"] = LOCALES
    env["LC_ALL"] = "de_DE.UTF-8"
    return env


class Temporary(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.data = os.path.join(self.dir, "data")
        os.mkdir(self.data)
        self.config = os.path.join(self.data, "config.cfg")

    def tearDown(self):
        self.tmp.cleanup()

    def leftovers(self, folder):
        return [n for n in os.listdir(folder) if n.endswith(".tmp")]


class Locale(Temporary):
    """A plugin that sets the process's locale changes no number the host
    reads or writes, and is named in a note once."""

    def host(self, lines):
        args = ["--data", self.data, "--plugin", "Quorbel", "--plugin", module("setlocale"), "-c", "ui open Quorbel"]
        for line in lines:
            args += ["-c", line]
        return run(args, env=comma_locale())

    def test_numbers_keep_their_point(self):
        cases = [
            # lines, what quorbel_scale_blue then shows, status, an error's words
            (['ui set "Scale for blue" 2.5'], "2.5", 0, None),
            (['ui drag "Scale for blue" 40.5'], None, 0, None),
            (['ui drag "Scale for blue" 40,5'], "1.0", 1, "drag: '40,5' is no number of pixels"),
            (['ui drag "Scale for blue" 0x40'], "1.0", 1, "drag: '0x40' is no number of pixels"),
            (['ui drag "Scale for blue" 0x1p6'], "1.0", 1, "drag: '0x1p6' is no number of pixels"),
        ]
        for lines, shown, status, error in cases:
            with self.subTest(lines=lines):
                if os.path.exists(self.config):
                    os.unlink(self.config)
                result = self.host(lines + ["quorbel_scale_blue"])
                err = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, status, err)
                notes = [l for l in err.splitlines() if "changed the locale" in l]
                self.assertEqual(len(notes), 1, err)
                self.assertIn("SetLocale", notes[0])
                self.assertIn('"de_DE.UTF-8"', notes[0])
                if error:
                    self.assertIn(error, err)
                out = result.stdout.decode()
                if shown is not None:
                    self.assertIn('quorbel_scale_blue = "%s"\n' % shown, out)
                    self.assertIn(b'quorbel_scale_blue "%s"\n' % shown.encode(), read(self.config))
                else:
                    self.assertNotIn('quorbel_scale_blue = "1.0"\n', out, "the drag moved nothing")
                    self.assertNotRegex(read(self.config), rb"\d,\d")

    def test_a_value_beyond_a_bound_is_stored_as_the_bound(self):
        result = run(["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue 5.0000002",
                      "-c", "quorbel_scale_blue"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'quorbel_scale_blue = "5"\n')
        self.assertIn(b"note: 5.0000002 is out of the range of quorbel_scale_blue; set to 5", result.stderr)
        self.assertIn(b'quorbel_scale_blue "5"\n', read(self.config))


class Folder(Temporary):
    """A plugin's chdir changes nothing about where the settings go or which
    scripts run: the host goes back, and says so."""

    def test_the_data_folder_and_scripts_are_the_ones_given(self):
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        write(os.path.join(self.dir, "set.cfg"), "quorbel_scale_blue 2.5\n")
        env = dict(os.environ, OSTREVIN_TEST_CHDIR=elsewhere)
        result = run(["--data", "data", "--plugin", module("chdir"), "--plugin", "Quorbel", "set.cfg"],
                     cwd=self.dir, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b'note: ChangeFolder\'s onLoad changed the working folder to "%s"; the host '
                         b'put it back\n' % os.path.realpath(elsewhere).encode())
        self.assertIn(b'quorbel_scale_blue "2.5"\n', read(self.config))
        self.assertFalse(os.path.exists(os.path.join(elsewhere, "data")))


class OddFiles(Temporary):
    """Files that are no regular files are refused at once with the reason,
    and never saved over."""

    def test_a_config_that_is_no_regular_file_is_refused_at_once(self):
        cases = [
            ("a FIFO", lambda: os.mkfifo(self.config), "a FIFO"),
            ("a link to /dev/zero", lambda: os.symlink("/dev/zero", self.config), "a character device"),
        ]
        for name, make, what in cases:
            with self.subTest(config=name):
                make()
                result = run(["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue 2", "-c",
                              "echo after"])
                err = result.stderr.decode()
                self.assertEqual(result.stdout, b"after\n")
                self.assertEqual(result.returncode, 1, err)
                self.assertIn("error: cannot read %s: it is %s, not a file" % (self.config, what), err)
                self.assertIn("not saved", err)
                if name == "a FIFO":
                    self.assertTrue(os.path.exists(self.config) and not os.path.isfile(self.config))
                else:
                    self.assertEqual(os.readlink(self.config), "/dev/zero")
                os.unlink(self.config)

    def test_a_config_over_the_size_limit_is_refused(self):
        with open(self.config, "wb") as f:
            f.truncate(300 << 20)  # sparse: no disk is used
        result = run(["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue 2"])
        err = result.stderr.decode()
        self.assertEqual(result.returncode, 1, err)
        self.assertIn("error: cannot read %s: it is larger than 256 MiB" % self.config, err)
        self.assertEqual(os.path.getsize(self.config), 300 << 20)
        self.assertEqual(self.leftovers(self.data), [])

    def test_a_bom_at_the_start_of_the_config_is_skipped_and_kept(self):
        text = b'\xef\xbb\xbfquorbel_scale_blue "2.5"\nquorbel_scale_orange "3"\n'
        write(self.config, text)
        result = run(["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.stdout, b'quorbel_scale_blue = "2.5"\n')
        saved = read(self.config)
        self.assertTrue(saved.startswith(text), saved)
        self.assertEqual(saved.count(b"quorbel_scale_blue"), 1, saved)

    def test_a_script_that_runs_is_found_by_its_file_through_a_hard_link(self):
        write(os.path.join(self.dir, "a.cfg"), "echo a\nexec b.cfg\necho end\n")
        os.link(os.path.join(self.dir, "a.cfg"), os.path.join(self.dir, "b.cfg"))
        result = run(["a.cfg"], cwd=self.dir)
        self.assertEqual(result.stdout, b"a\nend\n")
        self.assertEqual(result.stderr, b"a.cfg:2: error: exec loop: b.cfg is a.cfg, which is running already "
                                        b"(a.cfg -> b.cfg)\n")
        self.assertEqual(result.returncode, 1)

    def test_a_script_that_is_a_fifo_is_refused_at_once(self):
        os.mkfifo(os.path.join(self.dir, "pipe.cfg"))
        result = run(["-c", "exec pipe.cfg", "-c", "echo after"], cwd=self.dir)
        self.assertEqual(result.stdout, b"after\n")
        self.assertEqual(result.stderr, b"error: pipe.cfg is not a regular file; only files of console lines are run\n")
        self.assertEqual(result.returncode, 1)

    def test_a_module_that_is_no_regular_file_is_refused_at_once(self):
        # The loader would wait on a FIFO for a writer, or read /dev/zero
        # for ever: the host says what the path is before it looks.
        cases = [
            ("a FIFO", lambda p: os.mkfifo(p), "a FIFO"),
            ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p), "a character device"),
            ("a folder", lambda p: os.mkdir(p), "a folder"),
        ]
        for name, make, what in cases:
            with self.subTest(module=name):
                path = os.path.join(self.dir, name.replace(" ", "_").replace("/", "") + ".so")
                make(path)
                result = run(["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue 2", "-c",
                              "plugin load " + path, "-c", "echo after"])
                err = result.stderr.decode()
                self.assertEqual(result.stdout, b"after\n")
                self.assertEqual(err, "error: cannot load %s: %s is %s, not a module\n" % (path, path, what))
                self.assertEqual(result.returncode, 1, err)
                self.assertIn(b'quorbel_scale_blue "2"\n', read(self.config))

    @unittest.skipUnless("pictures" in HOST_HAS, "this build draws no pictures")
    def test_a_screenshot_to_a_fifo_is_refused_at_once(self):
        shot = os.path.join(self.dir, "shot.png")
        os.mkfifo(shot)
        result = run(["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue 2", "-c",
                      "screenshot shot.png", "-c", "echo after"], cwd=self.dir)
        err = result.stderr.decode()
        self.assertEqual(result.stdout, b"after\n")
        self.assertIn("error: screenshot: cannot write shot.png: it is a FIFO, not a file", err)
        self.assertEqual(result.returncode, 1, err)
        self.assertIn(b'quorbel_scale_blue "2"\n', read(self.config))
        self.assertEqual(self.leftovers(self.dir), [])


class Limits(Temporary):
    """A closed standard output and a file-size limit end or fail the host as
    promised, the settings kept where they can be."""

    def test_a_closed_output_ends_the_host_as_a_signal_does(self):
        script = os.path.join(self.dir, "many.cfg")
        write(script, "quorbel_scale_blue 2.5\n" + "echo line\n" * 200000)
        host = subprocess.Popen([HOST, "--data", self.data, "--plugin", "Quorbel", script],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertEqual(host.stdout.readline(), b"line\n")
            host.stdout.close()
            err = host.stderr.read()
            host.wait(timeout=BOUND)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
            host.stderr.close()
        self.assertEqual(host.returncode, 141, err)
        self.assertIn(b'quorbel_scale_blue "2.5"\n', read(self.config))

    def limited(self, blocks, args):
        return subprocess.run(["bash", "-c", 'ulimit -f %d; exec "$@"' % blocks, "limit", HOST] + args,
                              cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=BOUND)

    def test_a_file_size_limit_is_a_write_error(self):
        if "pictures" in HOST_HAS:
            result = self.limited(10, ["-c", "screenshot lim.png", "-c", "echo after"])
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(result.stdout, b"after\n")
            self.assertEqual(result.stderr, b"error: screenshot: cannot write lim.png: File too large\n")
            self.assertEqual(os.listdir(self.dir), ["data"])

        result = self.limited(0, ["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue 2"])
        self.assertEqual(result.returncode, 1, result.stderr)
        config = re.escape(self.config.encode())
        self.assertRegex(result.stderr, rb"^error: cannot write %s\.\d+\.journal: File too large; the changes from now "
                                        rb"on reach config\.cfg only when the host ends\n"
                                        rb"error: cannot write %s: File too large\n$" % (config, config))
        self.assertEqual(os.listdir(self.data), [])


class Guard(Temporary):
    """What a plugin's call changes of the process (the locales, the working
    folder, the signal actions) the host puts back after the call, saying so
    once per plugin and kind, naming the plugin and its outermost call."""

    def host(self, lines, load=None):
        env = comma_locale()
        if load:
            env["OSTREVIN_TINKER_LOAD"] = load
        args = ["--data", self.data, "--plugin", "Quorbel", "--plugin", module("tinker")]
        for line in lines:
            args += ["-c", line]
        return run(args, cwd=self.dir, env=env)

    def test_what_a_call_changed_is_put_back_with_a_note(self):
        elsewhere = os.path.realpath(os.path.join(self.dir, "elsewhere"))
        os.mkdir(elsewhere)
        write(os.path.join(self.dir, "set.cfg"), "quorbel_scale_blue 2.5\n")
        folder_note = 'changed the working folder to "%s"; the host put it back' % elsewhere
        # Windows has two ending signals in its C library, and folders and
        # locales of other names: there the signals alone.
        signals = "SIGINT, SIGTERM" if WINDOWS else "SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ"
        cases = [
            # onLoad's act, lines, the one note (after "note: Tinker's "), what config.cfg holds, status
            (None, ["tinker chdir " + elsewhere, "tinker chdir " + elsewhere, "exec set.cfg"],
             'command "tinker" ' + folder_note, "2.5", 0),
            ("uselocale de_DE.UTF-8", ["ui open Quorbel", 'ui set "Scale for blue" 3.5'],
             "onLoad changed the thread's locale; the host put it back", "3.5", 0),
            (None, ["tinker setlocale de_DE.UTF-8", 'quorbel_scale_blue 2.5'],
             'command "tinker" changed the locale to "de_DE.UTF-8"; the host put it back', "2.5", 0),
            # A line the panel runs from its frame is part of the frame's call.
            (None, ["tinker_line \"tinker chdir %s\"" % elsewhere, "ui open Tinker", "ui click Run",
                    "quorbel_scale_blue 4"], "drawSettings " + folder_note, "4", 0),
            # The host's own actions are back: the next SIGTERM ends it after
            # its line, the settings saved.
            ("signals", ["quorbel_scale_blue 2", "tinker raise TERM", "echo not reached"],
             "onLoad changed the signal actions (%s); the host put it back" % signals, "2", 143),
        ]
        if WINDOWS:
            cases = cases[-1:]
        for load, lines, note, saved, status in cases:
            with self.subTest(load=load, lines=lines):
                if os.path.exists(self.config):
                    os.unlink(self.config)
                result = self.host(lines, load)
                err = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, status, err)
                notes = [l for l in err.splitlines() if l.startswith("note: Tinker")]
                self.assertEqual(notes, ["note: Tinker's " + note], err)
                self.assertNotIn(b"not reached", result.stdout)
                self.assertIn(b'quorbel_scale_blue "%s"\n' % saved.encode(), read(self.config))
                self.assertFalse(os.path.exists(os.path.join(elsewhere, "data")))

    def test_a_line_that_draws_or_feeds_input_is_refused_inside_a_frame(self):
        refused = "cannot run while a frame is drawn (a panel's drawSettings ran it)"
        cases = [
            ("ui frame 1", "error: ui frame " + refused),
            ("ui click Run", "error: ui click " + refused),
            ('ui set "Scale for blue" 3', "error: ui set " + refused),
            ("ui mouse 4 4 down", "error: ui mouse " + refused),
            ("wait 1", "error: wait cannot run inside a frame or a plugin's code"),
        ]
        if "pictures" in HOST_HAS:
            cases.append(("screenshot shot.png", "error: screenshot " + refused))
        for line, error in cases:
            with self.subTest(line=line):
                if os.path.exists(self.config):
                    os.unlink(self.config)
                result = self.host(["quorbel_scale_blue 2", "tinker_line " + quote(line), "ui open Tinker",
                                    "ui click Run", "echo after"])
                err = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, 1, err)
                self.assertIn(error, err)
                self.assertEqual(result.stdout, b"after\n")
                self.assertIn(b'quorbel_scale_blue "2"\n', read(self.config))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "shot.png")))


class Unload(Temporary):
    """A handle that a plugin leaves alive when it unloads fails the line,
    named as the validator names it."""

    def test_a_leaked_handle_is_an_error_that_names_it(self):
        result = run(["--data", self.data, "--plugin", "Quorbel", "-c", "quorbel_scale_blue 2", "-c",
                      "plugin load " + quote(module("brokenplugin")), "-c", "plugin unload Broken", "-c",
                      "echo after"])
        err = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 1, err)
        self.assertRegex(err, r'(?m)^error: Broken: 1 of its handles are still alive: CVarWrapper#\d+ '
                              r'cvar "broken_value"$')
        self.assertIn("note: Broken: the module stayed in memory after it was closed", err)
        self.assertTrue(result.stdout.endswith(b"after\n"), result.stdout)
        self.assertIn(b'quorbel_scale_blue "2"\n', read(self.config))


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    global HOST, MODULES, LOCALES, WINDOWS
    HOST, MODULES, LOCALES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    WINDOWS = os.path.exists(os.path.join(MODULES, "tinker.dll"))
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
