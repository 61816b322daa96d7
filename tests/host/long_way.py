#!/usr/bin/env python3
"""A run played as the simulator plays it, and the same run played the long way
(ORRINDALE_TEST_LONG_WAY: reviewed once it has ended, the records read back from telemetry.csv,
every frame's window text made): the two must leave the same files, to the byte, the same
terminal output and the same exit status.

    long_way.py SIMULATOR OUT -- ARGUMENTS...

SIMULATOR is the command, its words joined by "|" (an emulator first); ARGUMENTS are the
simulator's, the plug-in last.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path


def play(simulator: list, out: Path, arguments: list, long_way: bool):
    """The run's exit status, terminal output and files, played into OUT/run."""
    shutil.rmtree(out, ignore_errors=True)
    environment = dict(os.environ)
    environment.pop("ORRINDALE_TEST_LONG_WAY", None)
    if long_way:
        environment["ORRINDALE_TEST_LONG_WAY"] = "1"
    done = subprocess.run(simulator + ["--out", str(out)] + arguments, env=environment,
                          capture_output=True)
    files = {}
    if out.is_dir():
        for path in sorted(out.rglob("*")):
            if path.is_file():
                files[path.relative_to(out).as_posix()] = path.read_bytes()
    shutil.rmtree(out, ignore_errors=True)
    return done.returncode, done.stdout, done.stderr, files


def first_difference(a: bytes, b: bytes) -> str:
    lines_a, lines_b = a.splitlines(), b.splitlines()
    for i in range(max(len(lines_a), len(lines_b))):
        x = lines_a[i] if i < len(lines_a) else b"(none)"
        y = lines_b[i] if i < len(lines_b) else b"(none)"
        if x != y:
            return f"line {i + 1}:\n    {x.decode(errors='replace')}\n    {y.decode(errors='replace')}"
    return "(the same lines)"


def main() -> int:
    simulator, out = sys.argv[1].split("|"), Path(sys.argv[2])
    arguments = sys.argv[sys.argv.index("--") + 1:]
    # Both into the one folder, whose name the host's log and the messages give.
    short = play(simulator, out / "run", arguments, False)
    long = play(simulator, out / "run", arguments, True)
    failed = False
    if short[0] != long[0]:
        print(f"exit status {short[0]} played as usual, {long[0]} the long way", file=sys.stderr)
        failed = True
    for what, a, b in (("standard output", short[1], long[1]), ("standard error", short[2], long[2])):
        if a != b:
            print(f"{what} differs from {first_difference(a, b)}", file=sys.stderr)
            failed = True
    if sorted(short[3]) != sorted(long[3]):
        print(f"files {sorted(short[3])} played as usual, {sorted(long[3])} the long way",
              file=sys.stderr)
        failed = True
    for name in sorted(set(short[3]) & set(long[3])):
        if short[3][name] != long[3][name]:
            print(f"{name} differs from {first_difference(short[3][name], long[3][name])}",
                  file=sys.stderr)
            failed = True
    if not short[3]:
        print("the run left no files", file=sys.stderr)
        failed = True
    if not failed:
        print(f"exit status {short[0]}, {len(short[3])} files the same: {', '.join(sorted(short[3]))}")
    shutil.rmtree(out, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
