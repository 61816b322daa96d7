#!/usr/bin/python3
"""Checks that the picture of docs/shaping.md is what the command the document gives draws.

    check_shaping_picture.py SHAPING_MD PICTURE PLOT_DRIVE COMPARE_DIR

The document's one command that starts with plot-drive.py and draws shaping.png is run in
COMPARE_DIR (the folder of a --compare run of the demo drive with the demo's settings, as
scripts/demo leaves it), plot-drive.py being PLOT_DRIVE and the picture written into a scratch
folder; no pixel of it may differ from PICTURE.
"""

import os
import re
import shlex
import subprocess
import sys

from PIL import Image, ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import scratch_folder  # noqa: E402


def main():
    document, picture, plot_drive, compare_dir = sys.argv[1:5]
    with open(document, encoding="utf-8") as f:
        text = f.read()
    commands = [shlex.split(line) for block in re.findall(r"```sh\n(.*?)```", text, re.S)
                for line in block.splitlines() if line.startswith("plot-drive.py ")]
    commands = [argv for argv in commands if "shaping.png" in argv]
    if len(commands) != 1:
        print(f"check_shaping_picture: {document} gives {len(commands)} commands that draw "
              "shaping.png with plot-drive.py, not one")
        return 1
    argv = commands[0]
    with scratch_folder() as tmp:
        drawn = os.path.join(tmp, "shaping.png")
        argv = [plot_drive] + [drawn if a == "shaping.png" else a for a in argv[1:]]
        run = subprocess.run(argv, cwd=compare_dir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if run.returncode != 0:
            print(f"check_shaping_picture: {' '.join(argv)} exited {run.returncode}: "
                  f"{run.stdout.decode(errors='replace')}")
            return 1
        a = Image.open(drawn).convert("RGB")
        b = Image.open(picture).convert("RGB")
        if a.size != b.size:
            print(f"check_shaping_picture: the command draws {a.size[0]} x {a.size[1]} pixels, "
                  f"{picture} is {b.size[0]} x {b.size[1]}")
            return 1
        differing = sum(1 for p in ImageChops.difference(a, b).getdata() if p != (0, 0, 0))
        if differing:
            print(f"check_shaping_picture: {differing} pixels of {picture} differ from what "
                  f"the document's command draws")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
