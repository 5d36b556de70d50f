#!/usr/bin/env python3
"""Every widget kind of a panel driven from console lines: the host program
loads the allwidgets fixture, opens its settings window and runs each case's
lines; what the widget did shows in a console variable or a log line.

    allwidgets_test.py HOST ALLWIDGETS_MODULE [--window] [unittest arguments]

With --window every case runs again in the host's window (SDL's off-screen
driver, no display needed), with the same lines and the same output.
"""
import os
import re
import subprocess
import sys
import unittest

HOST = ""
MODULE = ""
BOUND = 120  # seconds: a hung host fails the test instead of hanging it

OPEN = ['ui open "All widgets"']

# (name, the lines after the window is opened, what standard output must
# be, line for line, and standard error); an expected line that starts with
# "re:" is a regular expression for the whole line. Extra arguments of the
# host come first in a case whose lines are a pair (arguments, lines).
CASES = [
    ("checkbox", ["ui click Check", "aw_check"], ['aw_check = "1"'], []),
    ("checkbox twice", ["ui click Check", "ui click Check", "aw_check"], ['aw_check = "0"'], []),
    ("radio button", ["ui click Green", "aw_radio"], ['aw_radio = "green"'], []),
    ("button", ["ui click Add", "ui click Add", "aw_count"], ['aw_count = "2"'], []),
    ("button on the same row", ["ui click Add", "ui click Remove", "ui click Remove", "aw_count"],
     ['aw_count = "-1"'], []),
    ("hover on a button prints its tooltip alone", ["ui hover Add"], ["tooltip: Adds one to the count"], []),
    ("hover where there is no tooltip", ["ui hover Remove"], ["tooltip: none"], []),
    ("float slider typed", ['ui set "Float slider" 2.5', "aw_slider_float"], ['aw_slider_float = "2.5"'], []),
    ("float slider dragged", ['ui drag "Float slider" 60', "aw_slider_float"],
     [r're:aw_slider_float = "[1-9][0-9.]*"'], []),
    ("int slider typed", ['ui set "Int slider" 42', "aw_slider_int"], ['aw_slider_int = "42"'], []),
    ("float drag typed", ['ui set "Float drag" 7.5', "aw_drag_float"], ['aw_drag_float = "7.5"'], []),
    ("int drag dragged", ['ui drag "Int drag" 30', "aw_drag_int"], ['aw_drag_int = "30"'], []),
    ("int input typed", ['ui set "Int input" 12', "aw_input_int"], ['aw_input_int = "12"'], []),
    ("int input's + button", ['ui set "Int input" 12', 'ui click "Int input/+"', "aw_input_int"],
     ['aw_input_int = "13"'], []),
    ("float input typed and its - button", ['ui set "Float input" 3.25', 'ui click "Float input/-"',
                                             "aw_input_float"], ['aw_input_float = "2.75"'], []),
    ("text typed", ['ui type Name "Hello there"', "aw_name"], ['aw_name = "Hello there"'], []),
    ("text typed over", ['ui type Name "Hello there"', "ui type Name Bye", "aw_name"], ['aw_name = "Bye"'], []),
    ("multi-line text", ['ui type Notes "line one\\nline two"', "aw_notes"], ['aw_notes = "line one\\nline two"'], []),
    ("a new line in a single-line field", ['ui type Name "one\\ntwo"', "aw_name"], ['aw_name = ""'],
     ["error: ui type: 'Name' is a single-line field: its text cannot hold a new line (\\n); type one line"]),
    ("ui set on a text field", ["ui set Name 5", "aw_name"], ['aw_name = ""'],
     ["error: ui set: 'Name' is a text field: 'ui type LABEL TEXT' types into it"]),
    ("ui type on a button", ["ui type Add x", "aw_count"], ['aw_count = "0"'],
     ["error: ui type: 'Add' is no text field: 'ui click LABEL' presses a switch or a button"]),
    ("ui type on a slider", ['ui type "Float slider" 5', "aw_slider_float"], ['aw_slider_float = "0"'],
     ["error: ui type: 'Float slider' is no text field: 'ui set LABEL VALUE' types its value"]),
    ("combo entry", ['ui click "Mode/countdowns"', "aw_mode"], ['aw_mode = "countdowns"'], []),
    ("combo opened, then its entry", ["ui click Mode", "ui click overtime", "aw_mode"], ['aw_mode = "overtime"'], []),
    ("list box entry", ['ui click "Team/orange"', "aw_team"], ['aw_team = "orange"'], []),
    ("selectable", ['ui click "Second choice"', "aw_selected"], ['aw_selected = "Second choice"'], []),
    ("collapsing header", ['ui click "More/Inside header"'], ["the header's button was pressed"], []),
    ("tree node", ['ui click "Tree/Leaf"'], ["the leaf was pressed"], []),
    ("tab", ['ui click "Tabs/Second/On second"'], ["the second tab's button was pressed"], []),
    ("popup from a button", ['ui click "Open popup/Pick me"'], ["the popup's item was picked"], []),
    ("menu in the popup", ['ui click "Open popup/More choices/Deep item"'], ["the menu's item was picked"], []),
    ("colour edit", ["ui set Tint 255 128 0", "aw_tint"], ['aw_tint = "255 128 0"'], []),
    ("colour beyond 255", ["ui set Tint 300 0 0", "aw_tint"], ['aw_tint = "0 0 0"'],
     ["error: ui set: '300' is beyond a colour's 0 to 255; nothing was typed"]),
    ("colour numbers for no widget", ["ui set Nope 1 2 3"], [],
     ["error: ui set: the window 'All widgets' has no widget labelled 'Nope'"]),
    ("colour numbers on a slider", ['ui set "Float slider" 1 2 3', "aw_slider_float"], ['aw_slider_float = "0"'],
     ["error: ui set: 'Float slider' is no colour edit, which alone takes 3 or 4 numbers (R G B [A]): "
      "give it one VALUE"]),
    # Below the fold: out of the window until it is clicked, which scrolls it into view.
    ("below the fold", ["ui where Bottom", "ui click Bottom", "aw_bottom", "ui where Bottom"],
     [r"re:Bottom: 49 9[0-9][0-9] \(50x19\)", 'aw_bottom = "1"', "Bottom: 49 208 (50x19)"], []),
    ("scrolled to a label", ["ui scroll Bottom", "ui where Bottom"], ["Bottom: 49 208 (50x19)"], []),
    ("scrolled by pixels", ["ui scroll +100", "ui where Check", "ui scroll -60", "ui where Check"],
     ["Check: 53 -30 (58x19)", "Check: 53 29 (58x19)"], []),
    # The settings window follows the display: on 1400 rows it is 408 high.
    ("a taller display", (["--size", "1280x1400"], ["ui scroll Bottom", "ui where Bottom"]),
     ["Bottom: 49 406 (50x19)"], []),
]


def run(args, env=None):
    return subprocess.run([HOST] + args, capture_output=True, timeout=BOUND, env=env, stdin=subprocess.DEVNULL)


def window_env():
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    env.pop("DISPLAY", None)
    # A sanitizer build would add the leaks of the system's OpenGL driver,
    # which it cannot name (an unloaded module), to the host's output.
    asan = env.get("ASAN_OPTIONS")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
    return env


class EveryWidget(unittest.TestCase):
    def check(self, expected, got, what):
        self.assertEqual(len(got), len(expected), "%s: %r" % (what, got))
        for want, line in zip(expected, got):
            if want.startswith("re:"):
                self.assertRegex(line, "\\A" + want[3:] + "\\Z", what)
            else:
                self.assertEqual(line, want, what)

    def run_cases(self, window):
        for name, lines, out, err in CASES:
            extra, lines = lines if isinstance(lines, tuple) else ([], lines)
            with self.subTest(case=name):
                args = extra + (["--window"] if window else [])
                for line in ["plugin load " + MODULE] + OPEN + lines + (["quit"] if window else []):
                    args += ["-c", line]
                result = run(args, window_env() if window else None)
                self.check(out, result.stdout.decode(errors="replace").splitlines(), "standard output")
                self.check(err, result.stderr.decode(errors="replace").splitlines(), "standard error")
                self.assertEqual(result.returncode, 1 if err else 0)

    def test_each_widget_kind_from_console_lines(self):
        self.run_cases(window=False)

    @unittest.skipUnless("--window" in sys.argv, "the host has no window")
    def test_the_same_lines_in_the_window(self):
        self.run_cases(window=True)


if __name__ == "__main__":
    HOST, MODULE = sys.argv[1], sys.argv[2]
    rest = [a for a in sys.argv[3:] if a != "--window"]
    unittest.main(argv=[sys.argv[0]] + rest)
