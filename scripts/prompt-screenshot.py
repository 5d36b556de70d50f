#!/usr/bin/env python3
"""Draws the host's prompt, as a terminal shows it, into a PNG: the host
runs in tmux, keys are typed into it, and what tmux shows is drawn with
Pillow in a DejaVu monospace font.

    prompt-screenshot.py HOST OUT.png
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFont

COLUMNS, ROWS = 80, 18
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
BOUND = 20  # seconds to wait for the terminal to show a text


def main():
    host, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    tmp = tempfile.mkdtemp()
    socket = os.path.join(tmp, "tmux")
    tmux = ["tmux", "-S", socket]
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(tmp, "state"), TERM="xterm")
    data = os.path.join(tmp, "data")
    os.mkdir(data)
    command = "cd %s && %s --plugin Quorbel --data %s" % (os.path.dirname(os.path.dirname(host)), host, data)
    subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), command],
                   check=True, env=env)

    def screen():
        return subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True, check=True).stdout

    def until(text):
        deadline = time.monotonic() + BOUND
        text = text.rstrip()  # tmux drops the spaces at the ends of lines
        while text not in screen():
            if time.monotonic() > deadline:
                raise SystemExit("prompt-screenshot: the terminal never showed %r:\n%s" % (text, screen()))
            time.sleep(0.05)

    def keys(*k, show=None):
        subprocess.run(tmux + ["send-keys"] + list(k), check=True)
        if show:
            until(show)
        time.sleep(0.2)

    try:
        until("ostrevin> ")
        keys("quorbel_enabled_b", "Tab", show="quorbel_enabled_blue ")
        keys("1", "Enter")
        keys("quorbel_sc", "Tab", show="quorbel_scale_")
        keys("Tab", show="quorbel_scale_blue  quorbel_scale_orange")
        keys("b", "Tab", show="quorbel_scale_blue ")
        keys("2.5", "Enter")
        keys("match cr", "Tab", show="match create ")
        keys("Enter")
        keys("player add Ada bl", "Tab", show="player add Ada blue ")
        keys("Enter", show="for scale 2.500000")
        keys("ui open Q", "Tab", show="ui open Quorbel ")
        keys("Enter")
        keys("ui click \"E", "Tab", show="ui click \"Enable plugin for")
        keys("Tab", show="\"Enable plugin for blue\"  \"Enable plugin for orange\"")
        keys("C-c", show="^C")
        keys("car", "Tab", show="car  cars")
        keys("s", "Enter", show="Ada blue scale=2.500000")
        keys("Up", "Up", show="ui open Quorbel")
        image = render(screen(), cursor(tmux))
        image.save(out)
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        shutil.rmtree(tmp)


def cursor(tmux):
    text = subprocess.run(tmux + ["display-message", "-p", "#{cursor_x} #{cursor_y}"], capture_output=True,
                          text=True, check=True).stdout.split()
    return int(text[0]), int(text[1])


def render(text, cursor_at):
    font = ImageFont.truetype(FONT, 16)
    left, top, right, bottom = font.getbbox("M")
    cell_w, cell_h = font.getlength("M"), 21
    pad = 14
    width = int(cell_w * COLUMNS) + 2 * pad
    height = cell_h * ROWS + 2 * pad
    image = Image.new("RGB", (width, height), (30, 32, 36))
    draw = ImageDraw.Draw(image)
    lines = text.split("\n")[:ROWS]
    cx, cy = cursor_at
    draw.rectangle([pad + cx * cell_w, pad + cy * cell_h, pad + (cx + 1) * cell_w, pad + (cy + 1) * cell_h - 2],
                   fill=(200, 200, 200))
    for row, line in enumerate(lines):
        y = pad + row * cell_h
        prompt = line.startswith("ostrevin> ")
        if prompt:
            draw.text((pad, y), "ostrevin> ", font=font, fill=(120, 200, 140))
            draw.text((pad + cell_w * 10, y), line[10:], font=font, fill=(235, 235, 235))
        elif line.startswith("QUORBEL"):
            draw.text((pad, y), line, font=font, fill=(150, 180, 230))
        else:
            draw.text((pad, y), line, font=font, fill=(210, 210, 210))
    return image


if __name__ == "__main__":
    main()
