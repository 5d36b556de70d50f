#!/usr/bin/env python3
"""A panel that breaks Dear ImGui's rules, drawn by the host program: the
host reports it by the plugin's name and what it left, closes its settings
window, keeps running and drawing, saves the settings, and ends with status 1.

    panel_faults_test.py HOST BADPANEL_MODULE [--window] [--checks-throw] [unittest arguments]

With --window the same panels are drawn in the host's window too (SDL's
off-screen driver, no display needed). --checks-throw: the host compiles
Dear ImGui with its own handler of Dear ImGui's failed checks, which a
panel that pops more than the host's spare levels trips.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HOST = ""
# What the host under test has, as its build says: "window", "line-editing",
# "pictures" (comma-separated; unset: all of them).
HOST_HAS = set(os.environ.get("OSTREVIN_HOST_HAS", "window,line-editing,pictures").split(","))
MODULE = ""
BOUND = 120  # seconds: a hung host fails the test instead of hanging it

# The act (badpanel_act) and what the host must say the panel did.
CASES = [
    ("tree", "left 1 tree node open"),
    ("stylevar", "left 1 style variable pushed"),
    ("colour", "left 1 style colour pushed"),
    ("id", "left 1 ID pushed"),
    ("popid", "left 1 ID popped too many"),
    ("popcolour", "left 1 style colour popped too many"),
    ("end", "left 1 window ended that it did not begin"),
    ("begin", "left 1 window begun and not ended"),
    ("straytree", "left 1 window begun and not ended"),
    ("throw", "threw: the panel gave up"),
    ("nullwhat", "threw: an exception without a message"),
]


def error_line(said):
    return "error: BadPanel's panel %s; its settings window is closed\n" % said


# A sound panel after the broken one, drawn and used as usual: its slider
# takes a typed value.
SOUND = ["badpanel_act none", 'ui open "Bad panel"', "ui set Level 3", "badpanel_level"]
SOUND_OUT = 'badpanel_level = "3"\n'


def run(args, env=None):
    return subprocess.run([HOST] + args, capture_output=True, timeout=BOUND, env=env, stdin=subprocess.DEVNULL)


def lines(*commands):
    args = []
    for c in commands:
        args += ["-c", c]
    return args


class BrokenPanels(unittest.TestCase):
    def test_each_act_is_reported_and_the_host_goes_on(self):
        for act, said in CASES:
            with self.subTest(act=act), tempfile.TemporaryDirectory() as data:
                result = run(["--data", data] + lines(
                    "plugin load " + MODULE, "badpanel_level 7", "badpanel_act " + act,
                    'ui open "Bad panel"', "ui frame 3",
                    # Closed by the fault: nothing more is drawn of it.
                    "ui text",
                    "echo still here", *SOUND))
                err = result.stderr.decode(errors="replace")
                self.assertEqual(err, error_line(said) +
                                 "error: ui text: no settings window is open ('ui open CAPTION' opens one)\n")
                out = result.stdout.decode(errors="replace")
                self.assertEqual(out, "still here\n" + SOUND_OUT)
                self.assertEqual(result.returncode, 1)
                with open(os.path.join(data, "config.cfg")) as f:
                    self.assertIn('badpanel_level "3"\n', f.read(), "the setting was lost")

    def test_a_caption_that_is_empty_or_throws_is_refused(self):
        # Dear ImGui names a window by its caption: the host refuses to
        # open a window without one, naming the plugin, and goes on.
        cases = [
            ("notitle", "", "error: ui open: BadPanel's settingsTitle() is empty, so its settings window has no caption\n"),
            ("titlethrow", "error: BadPanel: settingsTitle threw: no title today\n",
             "error: ui open: BadPanel's settingsTitle() threw, so its settings window has no caption\n"),
        ]
        for act, thrown, said in cases:
            with self.subTest(act=act):
                result = run(lines("plugin load " + MODULE, "badpanel_act " + act, "ui open BadPanel",
                                   "ui text", "echo still here"))
                err = result.stderr.decode(errors="replace")
                self.assertTrue(err.endswith(said + "error: ui text: no settings window is open "
                                                    "('ui open CAPTION' opens one)\n"), err)
                self.assertEqual(err.replace(thrown, "") if thrown else err, said +
                                 "error: ui text: no settings window is open ('ui open CAPTION' opens one)\n")
                self.assertEqual(result.stdout, b"still here\n")
                self.assertEqual(result.returncode, 1)

    @unittest.skipUnless("pictures" in HOST_HAS, "this build draws no pictures")
    def test_a_screenshot_of_a_broken_panel_fails_its_line(self):
        with tempfile.TemporaryDirectory() as data:
            picture = os.path.join(data, "panel.png")
            result = run(lines("plugin load " + MODULE, "badpanel_act id", 'ui open "Bad panel"',
                               "screenshot " + picture, "echo still here"))
            self.assertEqual(result.stderr.decode(), error_line("left 1 ID pushed"))
            self.assertEqual(result.stdout, b"still here\n")
            self.assertEqual(result.returncode, 1)

    def test_a_sound_panel_is_no_failure(self):
        result = run(lines("plugin load " + MODULE, 'ui open "Bad panel"', "ui frame 3", "ui click Enabled"))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)

    def test_a_tree_node_stays_closed_until_it_is_clicked(self):
        # The window's text comes through Dear ImGui's log, which must not
        # open the tree nodes that it logs: "Arm" shows, and can be pressed,
        # only once "Advanced" is opened.
        result = run(lines("plugin load " + MODULE, "badpanel_act hidden", 'ui open "Bad panel"', "ui text",
                           "echo clicked", "ui click Advanced", "ui text", "ui click Advanced/Arm"))
        before, _, after = result.stdout.decode().partition("clicked\n")
        self.assertTrue(before.startswith("A panel that breaks the rules\n"), before)
        self.assertNotIn("Arm", before)
        self.assertIn("Arm", after)
        self.assertEqual(result.stderr.decode(), error_line("left 1 ID pushed"))
        self.assertEqual(result.returncode, 1)

    def test_a_context_set_to_none_is_bound_again(self):
        # The panel's own Dear ImGui lost its context: the next frame binds
        # it again, so that the panel draws instead of crashing.
        result = run(lines("plugin load " + MODULE, "badpanel_act null", 'ui open "Bad panel"', "ui frame 3",
                           "badpanel_act none", "ui frame", "ui text"))
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout.decode().startswith("A panel that breaks the rules\n"), result.stdout)
        self.assertEqual(result.returncode, 0)

    @unittest.skipUnless("--checks-throw" in sys.argv, "Dear ImGui's checks abort in this build")
    def test_a_failed_check_of_dear_imgui_is_reported_and_the_host_goes_on(self):
        with tempfile.TemporaryDirectory() as data:
            result = run(["--data", data] + lines(
                "plugin load " + MODULE, "badpanel_level 7", "badpanel_act popmany",
                'ui open "Bad panel"', "ui frame 3", "echo still here", *SOUND))
            err = result.stderr.decode(errors="replace")
            self.assertRegex(err, r"\Aerror: BadPanel's panel failed Dear ImGui's check: .+ \(imgui[a-z_]*\.(cpp|h):[0-9]+\)"
                                  r"(; left [0-9]+ IDs? popped too many)?; its settings window is closed\n\Z")
            self.assertEqual(result.stdout.decode(), "still here\n" + SOUND_OUT)
            self.assertEqual(result.returncode, 1)
            with open(os.path.join(data, "config.cfg")) as f:
                self.assertIn('badpanel_level "3"\n', f.read(), "the setting was lost")

    @unittest.skipUnless("--window" in sys.argv, "the host has no window")
    def test_the_window_reports_it_and_saves(self):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
        env.pop("DISPLAY", None)
        # A sanitizer build would add the leaks of the system's OpenGL driver,
        # which it cannot name (an unloaded module), to the host's output.
        asan = env.get("ASAN_OPTIONS")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        for act, said in CASES:
            with self.subTest(act=act), tempfile.TemporaryDirectory() as data:
                result = run(["--window", "--data", data] + lines(
                    "plugin load " + MODULE, "badpanel_level 7", "badpanel_act " + act,
                    'ui open "Bad panel"', "echo opened", *SOUND, "quit"), env=env)
                err = result.stderr.decode(errors="replace")
                self.assertEqual(err, error_line(said))
                self.assertEqual(result.stdout.decode(errors="replace"), "opened\n" + SOUND_OUT)
                self.assertEqual(result.returncode, 1)
                with open(os.path.join(data, "config.cfg")) as f:
                    self.assertIn('badpanel_level "3"\n', f.read(), "the setting was lost")


if __name__ == "__main__":
    HOST, MODULE = sys.argv[1], sys.argv[2]
    rest = [a for a in sys.argv[3:] if a not in ("--window", "--checks-throw")]
    unittest.main(argv=[sys.argv[0]] + rest)
