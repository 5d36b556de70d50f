#!/usr/bin/env python3
"""The interactive prompt under a pseudo-terminal, typed at as a player
types: completion with Tab, the history between runs, Ctrl-C, quit and
Ctrl-D.

    prompt_test.py HOST [unittest arguments]
"""
import os
import pty
import select
import shutil
import stat
import signal
import subprocess
import sys
import tempfile
import termios
import unittest

HOST = ""
BOUND = 30  # seconds to wait for an answer before the test fails (never a speed check)
PROMPT = b"ostrevin> "


class Terminal:
    """The host on a pseudo-terminal; everything it writes is kept."""

    def __init__(self, args, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(HOST, [HOST] + args, env)
        self.seen = b""
        self.status = None

    def read_until(self, text, start=None):
        """Waits until `text` appears after position `start` (default: what
        was seen already) and returns the position after it."""
        start = len(self.seen) if start is None else start
        while text not in self.seen[start:]:
            ready, _, _ = select.select([self.fd], [], [], BOUND)
            if not ready:
                raise AssertionError("waited for %r; the terminal shows %r" % (text, self.seen[-400:]))
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError("the host ended before %r; it showed %r" % (text, self.seen[-400:]))
            self.seen += chunk
        return self.seen.index(text, start) + len(text)

    def type(self, keys):
        os.write(self.fd, keys)

    def prompt(self, start=None):
        """Waits for the prompt, and for the line editor to take the terminal
        (echo off): keys typed before that would be echoed by the terminal."""
        end = self.read_until(PROMPT, start)
        for _ in range(BOUND * 100):
            if not termios.tcgetattr(self.fd)[3] & termios.ECHO:
                return end
            select.select([], [], [], 0.01)
        raise AssertionError("the line editor did not take the terminal")

    def wait(self):
        """Reads to the end and returns the exit status."""
        while True:
            ready, _, _ = select.select([self.fd], [], [], BOUND)
            if not ready:
                raise AssertionError("the host did not end; it showed %r" % self.seen[-400:])
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.seen += chunk
        _, status = os.waitpid(self.pid, 0)
        self.status = os.waitstatus_to_exitcode(status)
        os.close(self.fd)
        return self.status

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass


class PromptTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.data = os.path.join(self.tmp, "data")
        os.mkdir(self.data)
        self.env = dict(os.environ, TERM="xterm", HOME=self.tmp, XDG_STATE_HOME=os.path.join(self.tmp, "state"),
                        LC_ALL="C.UTF-8")
        self.terminals = []

    def tearDown(self):
        for t in self.terminals:
            t.kill()
        shutil.rmtree(self.tmp)

    def start(self, *args):
        t = Terminal(["--plugin", "Quorbel", "--data", self.data] + list(args), self.env)
        self.terminals.append(t)
        t.prompt()
        return t

    def run_line(self, t, keys, output):
        """Types keys ending a line and waits for its output and the next prompt."""
        mark = len(t.seen)
        t.type(keys)
        end = t.read_until(output, mark)
        t.prompt(mark if output == PROMPT else end)

    def test_completion_history_ctrl_c_and_quit(self):
        t = self.start()
        # Tab completes as far as the candidates agree; a second Tab lists them.
        mark = len(t.seen)
        t.type(b"quorbel_sc\t")
        t.type(b"\t")
        t.read_until(b"quorbel_scale_blue  quorbel_scale_orange", mark)
        # One candidate: the whole word and a space.
        self.run_line(t, b"b\t2.5\r", PROMPT)
        self.run_line(t, b"quorbel_scale_b\t\r", b'quorbel_scale_blue = "2.5"')
        # Completion knows the ui labels and the commands' words.
        self.run_line(t, b"ui open Q\t\r", PROMPT)
        self.run_line(t, b"ui hover \"Apply for b\t\r", b"tooltip: ")
        self.run_line(t, b"match cr\t\r", PROMPT)
        self.run_line(t, b"player add Ada bl\t\r", PROMPT)
        self.run_line(t, b"car destroy A\t\r", PROMPT)
        self.run_line(t, b"ca\ts\r", b"Ada blue nocar")

        # Ctrl-C drops the line being typed; the host goes on.
        mark = len(t.seen)
        t.type(b"echo dropped")
        t.read_until(b"echo dropped", mark)
        t.type(b"\x03")
        t.prompt(t.read_until(b"^C\r\n", mark))
        self.run_line(t, b"echo marker\r", b"marker\r\n")
        self.assertNotIn(b"dropped\r\n", t.seen, "the dropped line ran")

        # Up brings back the last line; Ctrl-L clears the screen and goes on.
        mark = len(t.seen)
        self.run_line(t, b"\x1b[A\r", b"marker\r\n")
        self.run_line(t, b"\x0cecho clear\r", b"clear\r\n")

        mark = len(t.seen)
        t.type(b"quit\r")
        self.assertEqual(t.wait(), 0, t.seen[-400:])
        self.assertIn(b"note: the settings are saved in " + self.data.encode(), t.seen[mark:])

        with open(os.path.join(self.data, "history"), "rb") as f:
            history = f.read().decode().splitlines()
        self.assertIn("quorbel_scale_blue 2.5", history)
        self.assertIn("echo marker", history)
        self.assertEqual(history[-1], "quit")
        self.assertFalse(any("dropped" in line for line in history), history)

        # The next run has the history and the saved setting; Ctrl-D leaves.
        t = self.start()
        self.run_line(t, b"\x1b[A\x1b[A\r", b"clear\r\n")
        self.run_line(t, b"quorbel_scale_blue\r", b'quorbel_scale_blue = "2.5"')
        t.type(b"\x04")
        self.assertEqual(t.wait(), 0)
        self.assertIn(b"note: the settings are saved in", t.seen)

    def test_tab_lists_a_file_name_with_control_bytes_escaped(self):
        # A file name can hold ESC and BEL: raw, the listing would set the
        # terminal's title (or anything else a terminal obeys).
        folder = os.path.join(self.tmp, "odd")
        os.mkdir(folder)
        for name in (b"t\x1b]0;owned\x07a.cfg", b"t\x1b]0;owned\x07b.cfg"):
            open(os.path.join(folder.encode(), name), "w").close()
        t = self.start()
        mark = len(t.seen)
        t.type(b"exec " + folder.encode() + b"/t\t\t")
        t.read_until(b"b.cfg", mark)
        t.type(b"\x15")
        self.run_line(t, b"echo done\r", b"done\r\n")
        shown = t.seen[mark:]
        self.assertNotIn(b"\x1b]0;", shown)
        self.assertNotIn(b"owned\x07", shown)
        self.assertIn(b"\\x1b]0;owned\\x07a.cfg", shown)
        t.type(b"quit\r")
        self.assertEqual(t.wait(), 0, t.seen[-400:])

    def test_tab_lists_on_the_second_press_and_history_drops_the_completed_space(self):
        t = self.start()
        listing = b"quorbel_scale_blue  quorbel_scale_orange"
        # The word is already as far as the candidates agree: the first Tab
        # only rings, the second lists them, as in a shell.
        mark = len(t.seen)
        t.type(b"quorbel_scale_\t\t")
        t.read_until(listing, mark)
        t.type(b"\x15")  # Ctrl-U: the line is dropped
        self.run_line(t, b"echo done\r", b"done\r\n")
        self.assertEqual(t.seen[mark:].count(listing), 1, t.seen[mark:])
        # A completed word keeps its space on the line, not in the history.
        self.run_line(t, b"plugin li\t\r", b"Quorbel ")
        t.type(b"quit\r")
        self.assertEqual(t.wait(), 0, t.seen[-400:])
        with open(os.path.join(self.data, "history"), "rb") as f:
            history = f.read().decode().splitlines()
        self.assertIn("plugin list", history)
        self.assertNotIn("plugin list ", history)

    def test_plugin_load_completes_the_names_of_every_plugins_folder_once(self):
        # The user's folder has Alpha and a Quorbel of its own; the build's
        # folder, searched after it, has Quorbel too: each name comes once.
        user = os.path.join(self.tmp, "xdg", "ostrevin", "plugins")
        os.makedirs(user)
        build_plugins = os.path.join(os.path.dirname(os.path.dirname(HOST)), "plugins")
        for name in ("Alpha.so", "Quorbel.so"):
            shutil.copy2(os.path.join(build_plugins, "Quorbel.so"), os.path.join(user, name))
        self.env["XDG_DATA_HOME"] = os.path.join(self.tmp, "xdg")
        t = self.start()
        mark = len(t.seen)
        t.type(b"plugin load \t\t")
        end = t.read_until(b"Alpha  Quorbel", mark)
        t.type(b"\x15")
        self.run_line(t, b"echo done\r", b"done\r\n")
        self.assertNotIn(b"Quorbel", t.seen[end:t.seen.index(b"done\r\n", end)], t.seen[mark:])
        t.type(b"quit\r")
        self.assertEqual(t.wait(), 0, t.seen[-400:])

    def test_a_history_that_is_no_regular_file_is_refused_at_once(self):
        # A FIFO without a writer as the history would block the read at
        # start, an endless device fill the memory: either is refused before
        # the prompt comes, and at the end neither written into nor
        # replaced. A link to the null device is no history, and no fault.
        history = os.path.join(self.data, "history")
        cases = [
            ("a FIFO", lambda: os.mkfifo(history), "a FIFO", stat.S_ISFIFO),
            ("a link to /dev/zero", lambda: os.symlink("/dev/zero", history), "a character device", stat.S_ISCHR),
            ("a link to /dev/null", lambda: os.symlink("/dev/null", history), None, stat.S_ISCHR),
        ]
        for name, make, what, kind in cases:
            with self.subTest(history=name):
                make()
                t = self.start()
                if what:
                    self.assertIn(b"error: the history is not kept: cannot read " + history.encode() + b": it is " +
                                  what.encode() + b", not a file", t.seen)
                self.run_line(t, b"\x1b[Aecho here\r", b"here\r\n")
                mark = len(t.seen)
                t.type(b"quit\r")
                self.assertEqual(t.wait(), 1 if what else 0, t.seen[-400:])
                if what:
                    self.assertIn(b"error: the history is not kept: cannot write " + history.encode() + b": it is " +
                                  what.encode() + b", not a file", t.seen[mark:])
                else:
                    self.assertNotIn(b"error", t.seen)
                self.assertIn(b"note: the settings are saved in", t.seen[mark:])
                self.assertTrue(kind(os.stat(history).st_mode))
                os.unlink(history)

    def test_signals_at_the_prompt(self):
        # SIGTERM while the prompt waits ends the host, the settings saved.
        t = self.start()
        self.run_line(t, b"quorbel_scale_orange 3\r", PROMPT)
        os.kill(t.pid, signal.SIGTERM)
        self.assertEqual(t.wait(), 143)
        kept = subprocess.run([HOST, "--plugin", "Quorbel", "--data", self.data, "-c", "quorbel_scale_orange"],
                              capture_output=True, timeout=BOUND)
        self.assertEqual(kept.stdout, b'quorbel_scale_orange = "3"\n')
        # SIGINT sent from outside is Ctrl-C: at the prompt it only drops the line.
        t = self.start()
        mark = len(t.seen)
        t.type(b"echo half")
        t.read_until(b"echo half", mark)
        os.kill(t.pid, signal.SIGINT)
        t.prompt(t.read_until(b"^C\r\n", mark))
        self.run_line(t, b"echo alive\r", b"alive\r\n")
        t.type(b"exit\r")
        self.assertEqual(t.wait(), 0)


def main():
    global HOST
    HOST = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
