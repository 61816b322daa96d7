#!/usr/bin/python3
"""Compares the window shots of two runs of the same frames, such as the Linux and the Windows
simulator's (scripts/demo and scripts/demo --windows):

  compare_shots.py DIR_A DIR_B [--frames 1020,2010] [--kinds window,scope] [--max-differing N]

For each frame and kind of shot (window: the plug-in's window, scope: the telemetry scope;
window alone by default), KIND-FRAME.png must have the same size in both folders, and at most N
pixels (default 0: the pictures are identical) may differ in any channel; KIND-FRAME.txt, the
text beside it, must be the same. Prints what it measured, frame by frame; exit status 1 when a
frame is not alike, 2 when a file cannot be read.
"""
import argparse
import sys

import numpy
from PIL import Image


def load(path):
    with Image.open(path) as picture:
        return numpy.asarray(picture.convert("RGB"), dtype=numpy.int16)


def compare(dir_a, dir_b, kind, frame, max_differing):
    """The findings for one shot (empty when alike) and a line of what was measured."""
    name = f"{kind}-{frame}"
    a = load(f"{dir_a}/{name}.png")
    b = load(f"{dir_b}/{name}.png")
    if a.shape != b.shape:
        size = lambda p: f"{p.shape[1]}x{p.shape[0]}"
        return [f"{name}.png: {size(a)} against {size(b)} pixels"], f"{name}: sizes differ"
    differ = numpy.abs(a - b).max(axis=2)
    count = int(numpy.count_nonzero(differ))
    measured = (f"{name}.png: {a.shape[1]}x{a.shape[0]}, {count} pixels differ"
                f" (largest channel difference {int(differ.max())})")
    findings = []
    if count > max_differing:
        ys, xs = numpy.nonzero(differ)
        findings.append(f"{name}.png: {count} pixels differ, more than {max_differing}, within "
                        f"x {xs.min()}..{xs.max()}, y {ys.min()}..{ys.max()}")
    with open(f"{dir_a}/{name}.txt", "rb") as rows_a, open(f"{dir_b}/{name}.txt", "rb") as rows_b:
        if rows_a.read() != rows_b.read():
            findings.append(f"{name}.txt: the text differs")
    return findings, measured


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("dir_a")
    parser.add_argument("dir_b")
    parser.add_argument("--frames", default="1020,2010")
    parser.add_argument("--kinds", default="window")
    parser.add_argument("--max-differing", type=int, default=0)
    args = parser.parse_args(argv)
    findings = []
    try:
        for frame in args.frames.split(","):
            for kind in args.kinds.split(","):
                found, measured = compare(args.dir_a, args.dir_b, kind, frame, args.max_differing)
                print(measured)
                findings += found
    except OSError as e:
        print(f"error: {e}")
        return 2
    for finding in findings:
        print(f"  {finding}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
