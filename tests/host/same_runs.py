#!/usr/bin/env python3
"""Two runs of orrindale-host that must be the same to the byte: the records the motion
recorder saw, the library's journal, and the host log but for the names of the two component
folders (whichever way the host writes their paths, under Wine as Z:\\...).

    same_runs.py OUT_A FOLDER_NAME_A OUT_B FOLDER_NAME_B
"""
import sys
from pathlib import Path


def main() -> int:
    out_a, folder_a, out_b, folder_b = sys.argv[1:5]
    failed = False
    for name in ("telemetry.csv", "library-journal.txt", "host.log"):
        a = (Path(out_a) / name).read_bytes()
        b = (Path(out_b) / name).read_bytes()
        if name == "host.log":
            a = a.replace(folder_a.encode(), b"FOLDER")
            b = b.replace(folder_b.encode(), b"FOLDER")
        if a != b:
            lines_a, lines_b = a.splitlines(), b.splitlines()
            first = next((i for i, (x, y) in enumerate(zip(lines_a, lines_b)) if x != y),
                         min(len(lines_a), len(lines_b)))
            print(f"{name} differs from line {first + 1}:", file=sys.stderr)
            for lines, out in ((lines_a, out_a), (lines_b, out_b)):
                line = lines[first].decode(errors="replace") if first < len(lines) else "(none)"
                print(f"  {out}: {line}", file=sys.stderr)
            failed = True
        else:
            print(f"{name}: the same, {len(a)} bytes")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
