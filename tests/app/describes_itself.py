#!/usr/bin/env python3
"""Each build of the host describes what that build does: its --help and its
console's `help` name the window, the prompt's line editing and `screenshot`
only where the build has them.

    describes_itself.py HOST BUILD

BUILD names the build in messages. What it has comes from the build itself:
the environment variable OSTREVIN_HOST_HAS lists it, comma-separated, among
"window", "line-editing" and "pictures" (the native build on Linux has all
three, the one with the modding host's Dear ImGui has no window and no
pictures, the Windows build none of them).
"""

import os
import subprocess
import sys


def run(host, *args):
    done = subprocess.run([host, *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"{host} {' '.join(args)}: status {done.returncode}\n{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")


def main():
    host, build = sys.argv[1], sys.argv[2]
    has = set(filter(None, os.environ.get("OSTREVIN_HOST_HAS", "").split(",")))
    usage = run(host, "--help")
    commands = run(host, "-c", "help")
    commands_by_name = {line.split()[0] for line in commands.splitlines() if line.startswith("  ") and line.split()}
    facts = [
        ("--help offers --window", "--window" in usage, "window" in has),
        ("--help promises line editing", "prompt with line\nediting" in usage, "line-editing" in has),
        ("--help says the prompt has no line editing", "without line editing" in usage, "line-editing" not in has),
        ("help lists screenshot", "screenshot" in commands_by_name, "pictures" in has),
        ("help lists ui", "ui" in commands_by_name, True),
    ]
    wrong = [f"{what}: {'yes' if seen else 'no'}, but this build {'has' if want else 'has not'} it"
             for what, seen, want in facts if seen != want]
    if wrong:
        sys.exit(f"the {build} build describes another build:\n  " + "\n  ".join(wrong) +
                 "\n--- --help\n" + usage + "--- help\n" + commands)
    print(f"the {build} build describes itself ({len(facts)} facts)")


if __name__ == "__main__":
    main()
