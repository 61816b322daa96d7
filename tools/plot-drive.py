#!/usr/bin/python3
"""Plots a drive recorded by orrindale-host's motion recorder (telemetry.csv) as a PNG.

    plot-drive.py telemetry.csv drive.png [--title TEXT] [--marks] [--compare B.csv]
    plot-drive.py CAPTURE.csv drive.png [--title TEXT] [--marks]
    plot-drive.py --send-times send-times.csv sends.png [--title TEXT]

A capture that the plug-in wrote in the engine (capture-format.md) is plotted alone, from
the records it holds (its sent_* columns) over the host's clock summed from its frame times.

Panels over the host's clock: heading (yaw), pitch and roll, the three angular rates, the three
accelerations, the surface class, and the engine speed. Frames sent as idle records are shaded
grey in every panel. Rates and accelerations beyond the caps that motion software applies
(4000 deg/s, 3 g) would flatten the rest of their panel, so the panel is scaled to the other
frames. Every excursion beyond a panel's range is marked at its edge with its peak value: red
for a value past the cap, orange for one that the panel's scale clips. --marks also lists the
marks on standard output.

With --compare, the records of a second run of the same drive (run B of orrindale-host --compare,
its compared/telemetry.csv) are drawn over the first's in every panel, dashed, and marked alike.

With --send-times, the CSV is the send-times.csv of a replayed capture (or the capture itself):
how long the motion library's send took in each frame, with its median, 99th percentile and
maximum, and the sends over 1 ms, which make the host stutter, marked.

A drive of any length is read a piece at a time and plotted in the same memory: each line keeps,
for every bin of consecutive records (at most BINS of them, a few to each pixel of the plot's
width), only its least and its largest value and where it had them, so that every spike is
drawn; a drive of at most BINS records is drawn record by record. The scale of a capped panel
is its values' 99.9th percentile, for which the largest thousandth of them is kept.

Uses Debian's python3-matplotlib (run with /usr/bin/python3).
"""

import argparse
import csv
import math
import os
import struct
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402  (matplotlib's own)

# No __pycache__ is left beside the programs, in the user's bench folder.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from send_times import TIME_TOP_NS, SendTimes  # noqa: E402  (beside this program)

RATE_CAP = 4000.0  # deg/s
SLOW_SEND_MS = 1.0
STANDARD_GRAVITY = 9.80665  # m/s^2, 1 g, as orrindale-host and the plug-in count it
ACCEL_CAP = 3 * STANDARD_GRAVITY  # m/s^2, 3 g
SURFACES = ["0 unknown", "1 hard", "2 vegetation", "3 earth", "4 gravel"]
# The columns of the records that the panels draw.
DRAWN = ["yaw_deg", "pitch_deg", "roll_deg", "yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg",
         "accel1", "accel2", "accel3", "surface1", "rpm"]
RATES = ["yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg"]
ACCELERATIONS = ["accel1", "accel2", "accel3"]
BINS = 4096  # bins of records per line, at most
PIECE = 8192  # records read at a time
MARK_LEVELS = 6  # steps of the texts of marks close together


def number(text):
    try:
        return float(text) if not text.startswith("0x") else int(text, 16)
    except ValueError:
        return math.nan


def numbers(texts):
    """A column's texts as floats, as number() reads each."""
    try:
        return np.array(texts, dtype=np.float64)
    except ValueError:
        return np.array([number(t) for t in texts], dtype=np.float64)


def data_lines(f):
    """The lines of a CSV that are neither empty nor comments (#)."""
    return (line for line in f if line.strip() and not line.lstrip().startswith("#"))


def line_count(path):
    """The lines of a file, counted in pieces: an upper bound of its records."""
    count = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            count += block.count(b"\n")
    return count + 1


def is_capture(path):
    with open(path, newline="") as f:
        for row in csv.reader(data_lines(f)):
            return "sent" in row
    return False


def records(path, columns, size):
    """The records of a telemetry.csv or of a capture, size at a time: a dict of the named
    columns (and "time" and "state") as arrays. A capture's records are its sent_* columns,
    timed by the host's clock summed from its frame times; a row whose fields do not match the
    header (a last line cut short) is left out."""
    capture = is_capture(path)
    with open(path, newline="") as f:
        reader = csv.reader(data_lines(f))
        header = next(reader, None)
        if header is None:
            return
        name = (lambda c: "sent_" + c) if capture else (lambda c: c)
        at = {c: header.index(name(c)) for c in ["time", "state"] + columns if name(c) in header}
        if capture:
            sent, dt = header.index("sent"), header.index("dt") if "dt" in header else None
            at.pop("time", None)
        piece = {c: [] for c in list(at) + ["time"]}
        clock = 0.0
        for fields in reader:
            if len(fields) != len(header):
                continue
            if capture:
                # The frame time is a float: the host's clock sums it as such.
                step = number(fields[dt]) if dt is not None else 0.0
                clock += struct.unpack("<f", struct.pack("<f", step))[0]
                if fields[sent].strip() != "1":
                    continue
                piece["time"].append(f"{clock:.6f}")
            for c, i in at.items():
                piece[c].append(fields[i])
            if len(piece["time"]) == size:
                yield {c: numbers(texts) for c, texts in piece.items()}
                piece = {c: [] for c in piece}
        if piece["time"]:
            yield {c: numbers(texts) for c, texts in piece.items()}


def bin_size(path):
    """The records of a bin, for a file of at most BINS bins; and the records read at a time,
    whole bins of them."""
    per = max(1, math.ceil(line_count(path) / BINS))
    return per, per * max(1, PIECE // per)


class Line:
    """One line of a panel, in bins of `per` consecutive records: in each its least and largest
    value and its first value that is not a number, each with the record's time."""

    def __init__(self, per):
        self.per = per
        self.parts = []  # (time, value) of each kept point, a piece at a time

    def add(self, start, time, values):
        """The values of records start, start + 1, ... with their times; start is the first
        record of a bin, and the records end a bin unless they are the last."""
        n = len(values)
        bins = np.arange(start, start + n) // self.per
        starts = np.flatnonzero(np.r_[True, bins[1:] != bins[:-1]])
        nan = np.isnan(values)
        low = np.where(nan, np.inf, values)
        high = np.where(nan, -np.inf, values)
        segment = np.repeat(np.arange(len(starts)), np.diff(np.r_[starts, n]))
        index = np.arange(n)
        kept = []
        for extreme, source in ((np.minimum, low), (np.maximum, high)):
            best = extreme.reduceat(source, starts)
            at = np.where(~nan & (source == best[segment]), index, n)
            kept.append(np.minimum.reduceat(at, starts))
        kept.append(np.minimum.reduceat(np.where(nan, index, n), starts))
        points = np.unique(np.concatenate(kept))
        points = points[points < n]
        self.parts.append((time[points], values[points]))

    def points(self):
        """(times, values) of the kept points, in the records' order."""
        if not self.parts:
            return np.empty(0), np.empty(0)
        return tuple(np.concatenate(p) for p in zip(*self.parts))


class Largest:
    """The largest of a panel's values within its cap, as many as the 99.9th percentile of at
    most `most` values needs."""

    def __init__(self, most):
        self.keep = most // 1000 + 2
        self.count = 0
        self.top = np.empty(0)

    def add(self, values, cap):
        inside = np.abs(values)
        inside = inside[inside <= cap]
        self.count += len(inside)
        pool = np.concatenate([self.top, inside])
        if len(pool) > self.keep:
            pool = np.partition(pool, len(pool) - self.keep)[len(pool) - self.keep:]
        self.top = pool

    def percentile(self):
        """The value at place int(0.999 * (n - 1)) of the n values sorted; None for none."""
        if self.count == 0:
            return None
        from_top = self.count - 1 - int(0.999 * (self.count - 1))
        return float(np.sort(self.top)[::-1][from_top])


class Run:
    """What the panels draw of one run's records, read a piece at a time."""

    def __init__(self, path, limits):
        self.per, size = bin_size(path)
        self.lines = {c: Line(self.per) for c in DRAWN}
        self.count = 0
        self.running = 0
        self.first = self.last = None
        self.over = {"rate": 0, "accel": 0}
        self.spans = []  # (start, end) of each run of idle records
        self.idle_start = None  # the time the run of idle records going on starts at
        self.idle_end = None  # the last idle record's place
        self.previous = None  # the time of the record before
        for piece in records(path, DRAWN, size):
            self.add(piece, limits)
        if self.idle_start is not None:
            self.close_span(self.last)

    def add(self, piece, limits):
        time, state = piece["time"], piece["state"]
        start = self.count
        if self.first is None:
            self.first = float(time[0])
        self.last = float(time[-1])
        self.running += int(np.count_nonzero(state == 0))
        for c in DRAWN:
            values = piece.get(c, np.full(len(time), np.nan))
            self.lines[c].add(start, time, values)
        for panel, columns, cap in (("rate", RATES, RATE_CAP), ("accel", ACCELERATIONS, ACCEL_CAP)):
            for c in columns:
                values = piece.get(c, np.full(len(time), np.nan))
                self.over[panel] += int(np.count_nonzero(~(np.abs(values) <= cap)))
                limits[panel].add(values, cap)
        # Runs of idle records: from the record before the first of them to the last.
        for i, s in enumerate(state.tolist()):
            place = start + i
            if s == 1 and self.idle_start is None:
                begin = self.previous if self.previous is not None else float(time[i])
                # Closer to the run before than a bin: one span, as a pixel shows it.
                if self.spans and (place - 1) // self.per == self.idle_end // self.per:
                    begin = self.spans.pop()[0]
                self.idle_start = begin
            if s != 1 and self.idle_start is not None:
                self.close_span(self.previous)
            if s == 1:
                self.idle_end = place
            self.previous = float(time[i])
        self.count += len(time)

    def close_span(self, end):
        self.spans.append((self.idle_start, end))
        self.idle_start = None

    def series(self, column):
        return self.lines[column].points()


def excursions(time, values, low, high, label):
    """One (time, peak, label) per run of consecutive values beyond [low, high] on one side.
    The peak is the value farthest out, or nan when the run holds one."""
    found, run = [], []

    def close():
        if run:
            nan = [i for i in run if math.isnan(values[i])]
            peak = nan[0] if nan else max(run, key=lambda i: abs(values[i]))
            found.append((float(time[peak]), float(values[peak]), label))
            run.clear()

    side = 0
    for i, v in enumerate(values):
        now = 0 if low <= v <= high else (1 if v > high or math.isnan(v) else -1)
        if now != side:
            close()
        side = now
        if now:
            run.append(i)
    close()
    return found


def mark_excursions(ax, marks, low, high, cap, unit, digits):
    """Marks each excursion at the panel's edge with its value; returns them as text lines."""
    lines, last_text = [], {}
    span = ax.get_xlim()[1] - ax.get_xlim()[0] if ax.get_xlim()[1] > ax.get_xlim()[0] else 1.0
    for t, v, label in sorted(marks):
        above = v > 0 or math.isnan(v)
        edge = high - 0.04 * (high - low) if above else low + 0.04 * (high - low)
        past_cap = cap is not None and not abs(v) <= cap
        colour = "red" if past_cap else "darkorange"
        ax.plot([t], [edge], marker="v" if above else "^", color=colour, markersize=7)
        # Marks close together on one edge have their texts stepped apart, a few steps deep:
        # beyond them the texts of a long drive's many marks would leave the panel.
        step = last_text.get(above, (None, -1))
        level = (step[1] + 1) % MARK_LEVELS if step[0] is not None and t - step[0] < 0.06 * span else 0
        last_text[above] = (t, level)
        offset = (-10 - 9 * level) if above else (4 + 9 * level)
        text = f"{label} {v:.{digits}f} {unit}"
        # Near the right edge the text goes left of its mark, so that it stays in the panel.
        right = t > ax.get_xlim()[1] - 0.2 * span
        ax.annotate(text, (t, edge), textcoords="offset points", xytext=(-4 if right else 4, offset),
                    ha="right" if right else "left", fontsize=7, color=colour)
        why = (f"past the cap of {cap:g} {unit}" if past_cap
               else f"beyond the panel's range {low:.{digits}f} to {high:.{digits}f}")
        lines.append(f"{text} at t {t:.3f} s, {why}")
    return lines


def capped_panel(ax, series, largest, cap, unit, digits):
    """Plots series (label, time, values, colour, line style) scaled to the 99.9th percentile of
    the values within cap, and marks every excursion beyond the scale. Returns the marks' text
    lines."""
    limit = largest.percentile()
    limit = max((limit if limit is not None else 1.0) * 1.25, 1e-3)
    marks = []
    for label, time, values, colour, style in series:
        ax.plot(time, values, linewidth=0.9 if style == "-" else 0.8, linestyle=style,
                color=colour, label=label)
        marks += excursions(time, values, -limit, limit, label)
    ax.set_ylim(-limit, limit)
    return mark_excursions(ax, marks, -limit, limit, cap, unit, digits)


def send_marks(sends):
    """The median, the 99th percentile and the maximum of sends as the summary writes them, each
    with the send time its line is drawn at (µs): a percentile outside the bins at the bound it
    lies past."""
    marks = []
    for name, p in (("median", 50), ("99th percentile", 99)):
        value = sends.percentile(p)
        text = sends.percentile_text(p)
        if value is None:
            value = 0.0 if text.startswith("below") else TIME_TOP_NS / 1000.0
        marks.append((name, text, value))
    top = sends.largest / 1000.0
    marks.append(("maximum", f"{top:.1f} µs", top))
    return marks


def plot_send_times(path, png, title):
    per, size = bin_size(path)
    line = Line(per)
    sends = SendTimes()
    slow_us = SLOW_SEND_MS * 1000.0
    slow = 0
    frames, values = [], []

    def flush(start):
        line.add(start, np.array(frames, dtype=np.float64), np.array(values, dtype=np.float64))
        frames.clear()
        values.clear()

    start = 0
    with open(path, newline="") as f:
        # send-times.csv, or a capture itself: its comment lines skipped, its rows as written.
        for row in csv.DictReader(data_lines(f)):
            ns = number((row.get("send_ns") or "").strip())
            if math.isnan(ns):
                continue
            frames.append(number(row.get("frame") or ""))
            values.append(ns / 1e3)
            sends.add(int(ns))
            slow += ns / 1e3 > slow_us
            if len(values) == size:
                flush(start)
                start += size
        if values:
            flush(start)
    fig, ax = plt.subplots(1, 1, figsize=(13, 3.6))
    if not sends.count:
        ax.text(0.5, 0.5, "no send was timed", ha="center", va="center", transform=ax.transAxes)
        fig.suptitle(title)
        fig.savefig(png, dpi=90)
        return 0
    top = sends.largest / 1000.0
    # A log scale shows a library that answers in microseconds and one that blocks for
    # milliseconds on the same chart, with the 1 ms line always on it.
    ax.set_yscale("log")
    x, y = line.points()
    ax.plot(x, np.maximum(y, 0.01), linewidth=0.7, color="tab:blue", label="send time")
    if slow:
        over = y > slow_us
        ax.plot(x[over], y[over], linestyle="none", marker="o", markersize=4, color="red",
                label=f"{slow} over 1 ms")
    shown = {}
    for (name, text, at), style in zip(send_marks(sends), (":", "--", "-.")):
        shown[name] = text
        ax.axhline(max(at, 0.01), color="0.3", linestyle=style, linewidth=1.0,
                   label=f"{name} {text}")
    ax.axhline(slow_us, color="red", linewidth=0.9, label="1 ms")
    ax.set_ylim(max(sends.least / 1000.0, 0.01) * 0.6, max(top, slow_us) * 1.8)
    ax.set_xlabel("frame")
    ax.set_ylabel("library send (µs)")
    ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}"))
    ax.grid(True, linewidth=0.3)
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)
    fig.suptitle(f"{title}\n{sends.count} sends: median {shown['median']}, 99th percentile "
                 f"{shown['99th percentile']}, maximum {shown['maximum']}; {slow} over 1 ms",
                 fontsize=11)
    fig.tight_layout()
    fig.savefig(png, dpi=90)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("csv")
    parser.add_argument("png")
    parser.add_argument("--title", default=None)
    parser.add_argument("--marks", action="store_true",
                        help="list every marked excursion on standard output")
    parser.add_argument("--send-times", action="store_true",
                        help="CSV is a send-times.csv (frame, send_ns): chart the send times")
    parser.add_argument("--compare", default=None, metavar="B.csv",
                        help="a second run's telemetry.csv, drawn dashed over the first")
    args = parser.parse_args()
    if args.send_times:
        return plot_send_times(args.csv, args.png, args.title or args.csv)

    # The capped panels are scaled to both runs' values.
    most = 3 * (line_count(args.csv) + (line_count(args.compare) if args.compare else 0))
    limits = {"rate": Largest(most), "accel": Largest(most)}
    data = Run(args.csv, limits)
    # Run B's records, drawn dashed over run A's in the same colours.
    runs = [(data, "-", "")]
    if args.compare:
        runs.append((Run(args.compare, limits), "--", ", B"))
    fig, axes = plt.subplots(6, 1, figsize=(13, 15), sharex=True,
                             gridspec_kw={"height_ratios": [1.2, 1, 1.3, 1.3, 0.8, 0.8]})
    title = args.title or args.csv
    if data.count == 0:
        for ax in axes:
            ax.text(0.5, 0.5, "no telemetry records", ha="center", va="center",
                    transform=ax.transAxes)
        fig.suptitle(title)
        fig.savefig(args.png, dpi=90)
        return 0

    # The runs whose records can be drawn: run B may have sent none.
    runs = [(run, style, name) for run, style, name in runs if run.count]

    marks = []
    ax = axes[0]
    for run, style, name in runs:
        time, yaw = run.series("yaw_deg")
        ax.plot(time, yaw, linewidth=0.9, linestyle=style, label="yaw" + name, color="tab:blue")
        marks += mark_excursions(ax, excursions(time, yaw, -190, 190, "yaw" + name), -190, 190,
                                 None, "deg", 0)
    ax.set_ylabel("yaw (deg)")
    ax.set_ylim(-190, 190)
    ax.set_xlim(data.first, data.last)
    ax.set_yticks([-180, -90, 0, 90, 180])
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)

    ax = axes[1]
    for run, style, name in runs:
        ax.plot(*run.series("pitch_deg"), linewidth=0.9, linestyle=style, label="pitch" + name,
                color="tab:orange")
        ax.plot(*run.series("roll_deg"), linewidth=0.9, linestyle=style, label="roll" + name,
                color="tab:green")
    ax.set_ylabel("pitch, roll (deg)")
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)

    def channels_panel(ax, channels, largest, cap, unit, digits, ylabel):
        """The three channels of each run, one colour each, scaled to the values within cap."""
        series = [(f"{label}{name}", *run.series(column), colour, style)
                  for run, style, name in runs
                  for (label, column), colour in zip(channels, ["tab:blue", "tab:orange",
                                                                "tab:green"])]
        lines = capped_panel(ax, series, largest, cap, unit, digits)
        ax.set_xlim(data.first, data.last)
        ax.set_ylabel(ylabel)
        ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)
        return lines

    marks += channels_panel(axes[2], [("yaw rate", "yaw_rate_deg"),
                                      ("pitch rate", "pitch_rate_deg"),
                                      ("roll rate", "roll_rate_deg")],
                            limits["rate"], RATE_CAP, "deg/s", 0, "angular rate (deg/s)")
    marks += channels_panel(axes[3], [("accel1 X", "accel1"), ("accel2 Z (up)", "accel2"),
                                      ("accel3 Y", "accel3")],
                            limits["accel"], ACCEL_CAP, "m/s²", 1, "acceleration (m/s²)")

    ax = axes[4]
    for run, style, name in runs:
        time, surface = run.series("surface1")
        ax.step(time, surface, where="post", linewidth=1.2, linestyle=style, color="tab:brown")
        marks += mark_excursions(ax, excursions(time, surface, -0.5, 4.5, "surface" + name),
                                 -0.5, 4.5, None, "", 0)
    ax.set_yticks(range(5))
    ax.set_yticklabels(SURFACES, fontsize=8)
    ax.set_ylim(-0.5, 4.5)
    ax.set_xlim(data.first, data.last)
    ax.set_ylabel("surface class")

    ax = axes[5]
    for run, style, name in runs:
        ax.plot(*run.series("rpm"), linewidth=0.9, linestyle=style, color="tab:purple")
    ax.set_ylabel("engine (rpm)")
    ax.set_xlabel("host time (s)")

    for ax in axes:
        for start, end in data.spans:
            ax.axvspan(start, end, color="0.85", zorder=0, linewidth=0)
        ax.grid(True, linewidth=0.3)
    axes[0].text(1.0, 1.02, "grey: idle records", transform=axes[0].transAxes, ha="right",
                 fontsize=8, color="0.4")
    over_rate = {style: run.over["rate"] for run, style, _ in runs}
    over_accel = {style: run.over["accel"] for run, style, _ in runs}
    counts = (f"{over_rate.get('-', 0)} rate values over 4000 deg/s, "
              f"{over_accel.get('-', 0)} accelerations over 3 g")
    if args.compare:
        counts = (f"run A {counts}; run B (dashed) {over_rate.get('--', 0)} and "
                  f"{over_accel.get('--', 0)}")
    fig.suptitle(f"{title}\n{data.count} records: {data.running} running, "
                 f"{data.count - data.running} idle; {counts}", fontsize=11)
    fig.tight_layout()
    fig.savefig(args.png, dpi=90)
    if args.marks:
        for line in marks:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
