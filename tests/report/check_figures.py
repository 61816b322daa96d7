#!/usr/bin/python3
"""The figures that drive-report.py and plot-drive.py take from a drive's worth of values as they
come, against the same figures of the values sorted whole: the median frame time of a scenario,
and the send times' nearest-rank percentiles as the simulator's summary prints them.

    check_figures.py TOOLS_DIR
"""

import importlib.util
import math
import os
import random
import struct
import sys


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def nearest_rank(values, p):
    ordered = sorted(values)
    return ordered[min(max(math.ceil(p / 100.0 * len(ordered)), 1), len(ordered)) - 1]


def float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def main():
    tools = sys.argv[1]
    report = load(os.path.join(tools, "drive-report.py"), "drive_report")
    plot = load(os.path.join(tools, "plot-drive.py"), "plot_drive")
    rng = random.Random(20)
    failures = []

    # The median frame time, found in a few readings of the values, keeping few of them.
    cases = {
        "one": [0.016666668],
        "all alike": [0.016666668] * 100001,
        "an engine's jitter": [float32(1 / 60 + rng.gauss(0, 0.0004)) for _ in range(150001)],
        "two rates": [0.001] * 70000 + [0.016666668] * 70001,
        "negative and zero": [-0.5, 0.0, -0.0, 0.02, 0.0, 3.0, -7.25] * 1001,
        "spread wide": [rng.uniform(-1e6, 1e6) for _ in range(80001)],
        "close together": [1.0 + k * 2.0 ** -52 for k in range(70001)],
    }
    for name, values in cases.items():
        rng.shuffle(values)
        got, count = report.sorted_value(lambda: iter(values), lambda n: (n - 1) // 2, most=1000)
        want = sorted(values)[(len(values) - 1) // 2]
        if count != len(values) or got != want:
            failures.append(f"median of {name}: {got} of {count}, not {want} of {len(values)}")
    if report.sorted_value(lambda: iter([]), lambda n: 0) != (None, 0):
        failures.append("the median of no values is not none")

    # Send times in bins, percentiles as the summary prints them.
    timed = {
        "microseconds, now and then milliseconds": [int(rng.lognormvariate(math.log(2000), 0.6))
                                                    for _ in range(30000)] + [1_500_000] * 40,
        "halfway between two tenths": [100 * k + 50 for k in range(5000)],
        "one": [8150],
        "past 20 ms, the largest exact": [1000, 2000, 3000, 25_000_000],
    }
    for name, values in timed.items():
        for p in (1, 50, 99, 100):
            want = f"{nearest_rank(values, p) / 1000.0:.1f} µs"
            sends = plot.SendTimes()
            for ns in values:
                sends.add(ns)
            shown = sends.percentile_text(p)
            if shown != want:
                failures.append(f"{name}, {p}th percentile: {shown}, sorted {want}")
            if p in (50, 99):
                # The plot's label, and the time its line is drawn at.
                _, mark, at = plot.send_marks(sends)[0 if p == 50 else 1]
                if mark != want or f"{at:.1f} µs" != want:
                    failures.append(f"{name}, {p}th percentile: the plot's {mark} at {at}, "
                                    f"sorted {want}")
    # Outside the bins, the summary's words, in the report and in the plot's marks, drawn at the
    # bound the percentile lies past.
    for values, p, want, at in (([-5, -4, -3, 1000], 50, "below 0.0 µs", 0.0),
                                ([1000, 30_000_000, 40_000_000], 50, "over 20000.0 µs", 20000.0)):
        sends = report.SendTimes()
        for ns in values:
            sends.add(ns)
        if sends.percentile_text(p) != want:
            failures.append(f"{values}, {p}th percentile: {sends.percentile_text(p)}, not {want}")
        if plot.send_marks(sends)[0][1:] != (want, at):
            failures.append(f"{values}, the plot's median: {plot.send_marks(sends)[0][1:]}, not "
                            f"{(want, at)}")
    for failure in failures:
        print(f"check_figures: {failure}", file=sys.stderr)
    if not failures:
        print(f"check_figures: {len(cases)} medians and {len(timed) * 4} percentiles as sorted")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
