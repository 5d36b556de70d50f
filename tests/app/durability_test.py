#!/usr/bin/env python3
"""Every change of a setting is on disk when the line that made it ends: a
host killed after it, or dying in a plugin's unload, loses nothing; the
next host in the folder folds what it left into config.cfg; hosts sharing a
folder lose none of each other's changes; a journal that cannot be written
is an error, and the run goes on.

    durability_test.py HOST KILLSELF [--windows] [unittest arguments]

KILLSELF is the test module whose command and unload kill the host. With
--windows the host is the Windows build (under Wine): it ends a process
with TerminateProcess (status 9), and has no file-size limit to try.
"""
import glob
import os
import signal
import subprocess
import sys
import tempfile
import unittest

HOST = ""
KILLSELF = ""  # the test module whose command and unload kill the host
BOUND = 120  # seconds: a hung host fails the test instead of hanging it
KILLED = -signal.SIGKILL
WINDOWS = False


def shown(path):
    """A path as the host names it: the Windows build (its data folder made
    absolute) under Wine names Z:\\tmp\\... for /tmp/...."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read().decode()


class Folder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.tmp.name, "data")
        os.mkdir(self.data)
        self.config = os.path.join(self.data, "config.cfg")

    def tearDown(self):
        self.tmp.cleanup()

    def fresh(self):
        """An empty data folder again, for the next case of a table."""
        self.tearDown()
        self.setUp()

    def run_host(self, args, stdin=subprocess.DEVNULL):
        return subprocess.run([HOST, "--data", self.data] + args, stdin=stdin, capture_output=True, timeout=BOUND)

    def files(self):
        """What the data folder holds, but the lock file of the Windows build."""
        return sorted(n for n in os.listdir(self.data) if n != ".ostrevin-host.lock")

    def journals(self):
        return sorted(glob.glob(os.path.join(self.data, "config.cfg.*.journal")))

    def saved(self):
        """config.cfg's settings, by name (the file holds nothing else)."""
        values = {}
        for line in read(self.config).splitlines():
            if line and not line.startswith("//"):
                name, value = line.split(" ", 1)
                values[name] = value
        return values

    def next_start(self):
        """A host that starts in the folder and ends at once: it folds what
        the one before left. Returns its standard error."""
        result = self.run_host(["-c", "echo"])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stderr.decode()


class Killed(Folder):
    """A host that dies without a word after a change keeps the change."""

    def test_a_change_outlives_a_kill(self):
        script = "change.cfg"  # in the test's folder, made for each case
        # How the change was made, and how the host died after it.
        cases = [
            ("a console line", ["-c", "quorbel_scale_blue 2.5", "-c", "kill_now"], None),
            ("a script's line", [script], None),
            ("a line on standard input", [], b"quorbel_scale_blue 2.5\nkill_now\n"),
            ("in its unload", ["-c", "quorbel_scale_blue 2.5", "-c", "killself_on_unload 1"], None),
        ]
        for what, args, stdin in cases:
            with self.subTest(what):
                write(os.path.join(self.tmp.name, script), "quorbel_scale_blue 2.5\nkill_now\n")
                result = subprocess.run([HOST, "--data", self.data, "--plugin", "Quorbel", "--plugin",
                                         KILLSELF] + args, input=stdin, cwd=self.tmp.name,
                                        stdin=None if stdin else subprocess.DEVNULL, capture_output=True,
                                        timeout=BOUND)
                self.assertEqual(result.returncode, KILLED, result.stderr)
                err = self.next_start()
                self.assertEqual(self.saved()["quorbel_scale_blue"], '"2.5"', err)
                self.assertEqual(self.journals(), [])
            self.fresh()

    def end_group(self, group):
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            pass  # the worker has ended already

    def test_a_child_of_a_plugin_does_not_hold_the_journal(self):
        # A worker that a plugin forked outlives the killed host: its
        # journal is still folded at the next start.
        if WINDOWS:
            self.skipTest("no fork on Windows")
        forkworker = os.path.join(os.path.dirname(KILLSELF), "forkworker" + os.path.splitext(KILLSELF)[1])
        with open(os.path.join(self.tmp.name, "err"), "wb") as err:
            host = subprocess.Popen([HOST, "--data", self.data, "--plugin", "Quorbel", "--plugin", forkworker,
                                     "--plugin", KILLSELF, "-c", "quorbel_scale_blue 2.5", "-c", "kill_now"],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                    start_new_session=True)
            # The worker is in the host's process group: it goes with the test.
            self.addCleanup(self.end_group, host.pid)
            self.assertEqual(host.wait(timeout=BOUND), KILLED)
        err = self.next_start()
        self.assertEqual(self.saved()["quorbel_scale_blue"], '"2.5"', err)
        self.assertEqual(self.journals(), [])

    def test_the_settings_are_saved_before_the_unload(self):
        result = self.run_host(["--plugin", "Quorbel", "--plugin", KILLSELF, "-c",
                                "quorbel_scale_orange 3", "-c", "killself_on_unload 1"])
        self.assertEqual(result.returncode, KILLED, result.stderr)
        # Before any other host starts: the save came before the unload.
        self.assertEqual(self.saved()["quorbel_scale_orange"], '"3"')
        self.assertEqual(self.saved()["killself_unloads"], '"0"')
        # What the unload changed before it died is in its journal.
        err = self.next_start()
        self.assertIn('note: recovered from %s' % self.journals_named(err), err)
        self.assertEqual(self.saved()["killself_unloads"], '"1"')

    def journals_named(self, err):
        start = err.index("recovered from ") + len("recovered from ")
        return err[start:err.index(",", start)]

    def test_an_unload_change_is_saved_at_a_clean_end(self):
        result = self.run_host(["--plugin", KILLSELF, "-c", "echo"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.saved()["killself_unloads"], '"1"')
        self.assertEqual(self.files(), ["config.cfg"])

    def test_the_recovery_is_named(self):
        result = self.run_host(["--plugin", "Quorbel", "--plugin", KILLSELF, "-c",
                                "quorbel_scale_blue 2.5", "-c", "quorbel_scale_blue 4", "-c", "kill_now"])
        self.assertEqual(result.returncode, KILLED, result.stderr)
        [journal] = self.journals()
        err = self.next_start()
        self.assertEqual(err, 'note: recovered from %s, left by a host that ended without saving: '
                              'quorbel_scale_blue "4"\n' % shown(journal))
        self.assertEqual(self.saved()["quorbel_scale_blue"], '"4"')
        self.assertEqual(self.files(), ["config.cfg"])


class Abandoned(Folder):
    """The journals of hosts that have gone, folded at the next start: a
    record cut short at a journal's end is ignored, with a note, the records
    before it kept; of two changes of one variable the later is kept."""

    def test_a_torn_last_record(self):
        journal = os.path.join(self.data, "config.cfg.1.journal")
        write(self.config, 'quorbel_scale_orange "2"\n')
        write(journal, 'quorbel_scale_blue "2.5"\nquorbel_scale_orange "3')
        err = self.next_start()
        self.assertEqual(err.splitlines(), [
            "note: %s: its last record is cut short (no line end), and is ignored" % shown(journal),
            'note: recovered from %s, left by a host that ended without saving: quorbel_scale_blue "2.5"'
            % shown(journal),
        ])
        self.assertEqual(self.saved(), {"quorbel_scale_blue": '"2.5"', "quorbel_scale_orange": '"2"'})
        self.assertEqual(self.journals(), [])


    def test_of_two_journals_the_later_change_wins(self):
        # By the time of each change, not by name nor by the file's time: the
        # first by name holds the later change, and was written first.
        later, earlier = os.path.join(self.data, "config.cfg.1.journal"), os.path.join(self.data, "config.cfg.2.journal")
        write(later, '//@ 1000000100000000000\nquorbel_scale_blue "3"\n')
        write(earlier, '//@ 1000000000000000000\nquorbel_scale_blue "2"\n//@ 1000000000000000001\n'
                       'quorbel_scale_orange "2"\n')
        os.utime(later, (1000000000, 1000000000))
        os.utime(earlier, (1000000100, 1000000100))
        err = self.next_start()
        self.assertEqual(self.saved(), {"quorbel_scale_blue": '"3"', "quorbel_scale_orange": '"2"'}, err)
        self.assertEqual(self.journals(), [])


class Shared(Folder):
    """Two hosts in one folder: each keeps the other's changes; of two
    changes of one variable the later save wins."""

    def start(self, line):
        """A host that made the change `line` and waits for more on its
        standard input."""
        host = subprocess.Popen([HOST, "--data", self.data, "--plugin", "Quorbel"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        host.stdin.write((line + "\necho ready\n").encode())
        host.stdin.flush()
        self.assertEqual(host.stdout.readline(), b"ready\n")
        return host

    def end(self, host):
        out, err = host.communicate(timeout=BOUND)
        self.assertEqual(host.returncode, 0, err)
        self.assertEqual(err, b"")

    def test_two_hosts(self):
        cases = [
            ("different variables", "quorbel_scale_blue 2", "quorbel_scale_orange 3",
             {"quorbel_scale_blue": '"2"', "quorbel_scale_orange": '"3"'}),
            ("the same variable, the first host saving last", "quorbel_scale_blue 2", "quorbel_scale_blue 3",
             {"quorbel_scale_blue": '"2"', "quorbel_scale_orange": '"1.0"'}),
        ]
        for what, first, second, expected in cases:
            with self.subTest(what):
                host = self.start(first)
                try:
                    result = self.run_host(["--plugin", "Quorbel", "-c", second])
                    self.assertEqual(result.returncode, 0, result.stderr)
                    # The second host did not take the live host's journal.
                    self.assertEqual(len(self.journals()), 1)
                finally:
                    self.end(host)
                saved = self.saved()
                for name, value in expected.items():
                    self.assertEqual(saved[name], value, name)
                self.assertEqual(self.files(), ["config.cfg"])
            self.fresh()


    def test_a_host_that_died_meanwhile(self):
        # A host that dies while another runs leaves a journal that the
        # other's save folds: of the two changes of a variable the later is
        # kept, whichever host made it, and the next start folds nothing
        # over that save.
        cases = [
            ("the live host's change later", "quorbel_scale_blue 3", '"3"'),
            ("the dead host's change later", None, '"2"'),
        ]
        for what, live_change, expected in cases:
            with self.subTest(what):
                host = self.start("quorbel_scale_blue 1.5" if live_change else "quorbel_scale_blue 3")
                try:
                    result = self.run_host(["--plugin", "Quorbel", "--plugin", KILLSELF, "-c", "quorbel_scale_blue 2",
                                            "-c", "kill_now"])
                    self.assertEqual(result.returncode, KILLED, result.stderr)
                    if live_change:
                        host.stdin.write((live_change + "\necho ready\n").encode())
                        host.stdin.flush()
                        self.assertEqual(host.stdout.readline(), b"ready\n")
                finally:
                    self.end(host)
                self.assertEqual(self.saved()["quorbel_scale_blue"], expected)
                self.assertEqual(self.journals(), [])
                err = self.next_start()
                self.assertEqual(self.saved()["quorbel_scale_blue"], expected, err)
            self.fresh()


class Unwritable(Folder):
    """A journal that cannot be written is an error once, naming it and
    the reason; the run goes on and saves at its end."""

    def test_a_file_size_limit(self):
        if WINDOWS:
            self.skipTest("the Windows build under Wine has no file-size limit to try")
        # 1 KiB: config.cfg fits, eighty records do not.
        lines = []
        for i in range(80):
            lines += ["-c", "quorbel_scale_blue %d" % (i % 4 + 1)]
        result = subprocess.run(["bash", "-c", 'trap "" XFSZ; ulimit -f 1; exec "$@"', "limit", HOST, "--data",
                                 self.data, "--plugin", "Quorbel"] + lines + ["-c", "echo after"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=BOUND)
        err = result.stderr.decode()
        self.assertEqual(result.returncode, 1, err)
        self.assertEqual(result.stdout, b"after\n")
        self.assertRegex(err, r"^error: cannot write %s/config\.cfg\.\d+\.journal: File too large; the changes from now "
                              r"on reach config\.cfg only when the host ends\n$" % self.data)
        self.assertEqual(self.saved()["quorbel_scale_blue"], '"4"')


def main():
    global HOST, KILLSELF, KILLED, WINDOWS
    HOST, KILLSELF = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rest = sys.argv[3:]
    if rest[:1] == ["--windows"]:
        WINDOWS, KILLED, rest = True, 9, rest[1:]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
