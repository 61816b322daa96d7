#!/usr/bin/python3
"""Plots a drive recorded by orrindale-host's motion recorder (telemetry.csv) as a PNG.

    plot-drive.py telemetry.csv drive.png [--title TEXT] [--marks] [--compare B.csv]
                  [--label-boxes FILE]
    plot-drive.py CAPTURE.csv drive.png [--title TEXT] [--marks] [--label-boxes FILE]
    plot-drive.py --send-times send-times.csv sends.png [--title TEXT]

A capture that the plug-in wrote in the engine (capture-format.md) is plotted alone, from
the records it holds (its sent_* columns) over the host's clock summed from its frame times.

Panels over the host's clock: heading (yaw), pitch and roll, the three angular rates, the three
accelerations, the surface class, and the engine speed. Frames sent as idle records are shaded
grey in every panel. Rates and accelerations beyond the caps that motion software applies
(4000 deg/s, 3 g) would flatten the rest of their panel, so the panel is scaled to the other
frames.

The jolts are those that orrindale-host named in spikes.csv beside the records (one row per
jolting channel of each jolt frame, with its rule: wrap, gap or jump). Every jolt is marked at
its panel's edge: red past the caps, purple for a jolt after a gap within them. Only the five
largest marks of a panel carry their value (a value that is not a number counts as the largest;
six, where a sixth would be the only one left); the rest are counted in one label, so that a
long drive's many jolts leave the panel readable.
The labels are placed where no two overlap. Beside records without such a spikes.csv (a capture,
an older run), the values past the caps are the jolts, without a rule. A value within the caps
that the panel's scale clips and that is no jolt gets a small orange mark, without a label. The
title counts the jolt frames as the summary does. --marks lists every mark on standard output,
one line each; --label-boxes writes the figure's size and every text's box in the PNG's pixels
(x0, y0, x1, y1 from the top left) as JSON.

With --compare, the records of a second run of the same drive (run B of orrindale-host --compare,
its compared/telemetry.csv) are drawn over the first's in every panel, dashed, and marked alike
from the spikes.csv beside them; a panel's five labels are the largest of both runs.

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
import array
import csv
import json
import math
import os
import struct
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.patheffects  # noqa: E402
import matplotlib.ticker  # noqa: E402
import matplotlib.transforms  # noqa: E402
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
LABELLED = 5  # marks of a panel labelled with their value; the rest share one label
# The rules of spikes.csv, in the order the summary counts them: how a mark's label names each,
# how --marks tells it, and how a count of them reads (one, many).
RULES = ["wrap", "gap", "jump"]
RULE_PHRASES = ["an angle wrap", "after a gap", "a jump"]
RULE_COUNTS = [("angle wrap", "angle wraps"), ("after a gap", "after gaps"), ("jump", "jumps")]
UNKNOWN, EXCURSION = -1, -2  # the rule of a jolt the run named none for; of a mark that is none
PAST_CAP, WITHIN_CAP, CLIPPED = "red", "darkviolet", "darkorange"
LABEL_POINTS = 7
MARK_HALF = 4.5  # pixels from a mark's centre to its tip, at 7 points and 90 dpi
CLEAR = 2  # pixels between a label and any other text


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


def counted(n, one, many):
    return f"{n} {one if n == 1 else many}"


class Jolts:
    """A run's jolts: for each channel the times and values of its jolts, with the rule of each
    (an index of RULES, or UNKNOWN); and the jolt frames, counted by rule as the summary counts
    them. known: the run named the rules (spikes.csv); else the jolts are the values past the
    caps, and the frames those with one."""

    def __init__(self, known):
        self.known = known
        self.times = {c: array.array("d") for c in RATES + ACCELERATIONS}
        self.values = {c: array.array("d") for c in RATES + ACCELERATIONS}
        self.rules = {c: array.array("b") for c in RATES + ACCELERATIONS}
        self.frames = 0
        self.frame_rules = [0] * len(RULES)
        self.past = {"rate": 0, "accel": 0}  # frames with a value past that cap, without rules

    def add(self, column, times, values, rule):
        if column in self.times:
            self.times[column].frombytes(np.asarray(times, dtype=np.float64).tobytes())
            self.values[column].frombytes(np.asarray(values, dtype=np.float64).tobytes())
            self.rules[column].frombytes(np.full(len(times), rule, dtype=np.int8).tobytes())

    def of(self, column):
        """(times, values, rules) of a channel's jolts as arrays."""
        return (np.frombuffer(self.times[column], dtype=np.float64),
                np.frombuffer(self.values[column], dtype=np.float64),
                np.frombuffer(self.rules[column], dtype=np.int8))

    def counts(self):
        """The jolt frames as the title gives them."""
        if not self.known:
            return (f"{counted(self.frames, 'frame', 'frames')} past the caps: "
                    f"{self.past['rate']} with rates over 4000 deg/s, "
                    f"{self.past['accel']} with accelerations over 3 g")
        if self.frames == 0:
            return "jolts 0 frames"
        return (f"jolts {counted(self.frames, 'frame', 'frames')}: "
                + ", ".join(counted(n, *words) for n, words in zip(self.frame_rules, RULE_COUNTS)))


def read_jolts(path):
    """The Jolts of spikes.csv beside the records at path; None where there is none, or one
    without rules (of an older orrindale-host). A frame's rows follow each other (a record sent
    outside a frame has no frame number, but its time); the frame is counted under the rule of
    its first row."""
    spikes = os.path.join(os.path.dirname(os.path.abspath(path)), "spikes.csv")
    try:
        f = open(spikes, encoding="utf-8", errors="replace", newline="")
    except OSError:
        return None
    with f:
        reader = csv.reader(f)
        header = next(reader, None) or []
        names = ("frame", "time", "column", "value", "rule")
        if any(name not in header for name in names):
            return None
        at = [header.index(name) for name in names]
        jolts = Jolts(known=True)
        last = None
        for fields in reader:
            if len(fields) != len(header):
                continue
            frame, time, column, value, rule = (fields[i] for i in at)
            rule = RULES.index(rule) if rule in RULES else UNKNOWN
            if (frame, time) != last:
                jolts.frames += 1
                if rule != UNKNOWN:
                    jolts.frame_rules[rule] += 1
                last = (frame, time)
            # A row whose time is not a number is counted, but has no place to be marked at.
            if not math.isnan(number(time)):
                jolts.add(column, [number(time)], [number(value)], rule)
    return jolts


class Run:
    """What the panels draw of one run's records, read a piece at a time."""

    def __init__(self, path, limits):
        self.per, size = bin_size(path)
        self.lines = {c: Line(self.per) for c in DRAWN}
        self.count = 0
        self.running = 0
        self.first = self.last = None
        self.jolts = None if is_capture(path) else read_jolts(path)
        self.from_records = self.jolts is None  # the values past the caps are the jolts
        if self.from_records:
            self.jolts = Jolts(known=False)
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
        # Without a spikes.csv that names them, the values past the caps are the jolts, and the
        # records with one the jolt frames.
        past_any = np.zeros(len(time), dtype=bool)
        for panel, columns, cap in (("rate", RATES, RATE_CAP), ("accel", ACCELERATIONS, ACCEL_CAP)):
            past_panel = np.zeros(len(time), dtype=bool)
            for c in columns:
                values = piece.get(c, np.full(len(time), np.nan))
                limits[panel].add(values, cap)
                if self.from_records:
                    past = ~(np.abs(values) <= cap)
                    self.jolts.add(c, time[past], values[past], UNKNOWN)
                    past_panel |= past
            if self.from_records:
                self.jolts.past[panel] += int(np.count_nonzero(past_panel))
                past_any |= past_panel
        if self.from_records:
            self.jolts.frames += int(np.count_nonzero(past_any))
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


def excursions(time, values, low, high):
    """(first time, last time, time of the peak, peak) of each run of consecutive values beyond
    [low, high] on one side. The peak is the value farthest out, or nan when the run holds one."""
    found, run = [], []

    def close():
        if run:
            nan = [i for i in run if math.isnan(values[i])]
            peak = nan[0] if nan else max(run, key=lambda i: abs(values[i]))
            found.append((float(time[run[0]]), float(time[run[-1]]), float(time[peak]),
                          float(values[peak])))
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


class PanelMarks:
    """The marks of one panel: where each is (time, value), whose line it is on (an index of
    names, each of a run), its rule (an index of RULES, UNKNOWN, or EXCURSION for a mark that is
    no jolt), and whether it takes part in the panel's labels (else it is drawn small)."""

    def __init__(self, cap, unit, digits, low, high):
        self.cap, self.unit, self.digits = cap, unit, digits
        self.low, self.high = low, high
        self.names, self.runs = [], []
        self.parts = []

    def add(self, name, run, times, values, rule, labelled):
        if (name, run) not in zip(self.names, self.runs):
            self.names.append(name)
            self.runs.append(run)
        at = list(zip(self.names, self.runs)).index((name, run))
        times = np.asarray(times, dtype=np.float64)
        n = len(times)
        self.parts.append((times, np.asarray(values, dtype=np.float64), np.full(n, at),
                           np.broadcast_to(np.asarray(rule, dtype=np.int8), (n,)),
                           np.full(n, labelled)))

    def arrays(self):
        """(times, values, names, rules, labelled) of every mark."""
        if not self.parts:
            return (np.empty(0), np.empty(0), np.empty(0, dtype=int), np.empty(0, dtype=np.int8),
                    np.empty(0, dtype=bool))
        return tuple(np.concatenate(p) for p in zip(*self.parts))

    def edge(self, above):
        inset = 0.04 * (self.high - self.low)
        return self.high - inset if above else self.low + inset

    def past(self, values):
        if self.cap is None:
            return np.zeros(len(values), dtype=bool)
        return ~(np.abs(values) <= self.cap)

    def colours(self, values, rules):
        """Red past the cap, purple for a jolt within it, orange for a value the scale clips."""
        return np.where(self.past(values), PAST_CAP,
                        np.where(rules == EXCURSION, CLIPPED, WITHIN_CAP))

    def value(self, v):
        return f"{v:.{self.digits}f} {self.unit}".strip()

    def draw(self, ax):
        """Every mark at the panel's edge, as one line of points for each look."""
        times, values, _, rules, labelled = self.arrays()
        colours = self.colours(values, rules)
        above = (values > 0) | np.isnan(values)
        x0, x1 = ax.get_xlim()
        span = x1 - x0 if x1 > x0 else 1.0
        for colour in (PAST_CAP, WITHIN_CAP, CLIPPED):
            for side in (True, False):
                for big in (True, False):
                    chosen = (colours == colour) & (above == side) & (labelled == big)
                    if not chosen.any():
                        continue
                    # Marks within a pixel are drawn once: a long drive's thousands cost what
                    # its pixels do.
                    at = np.unique(np.round((times[chosen] - x0) / span * 8192))
                    ax.plot(x0 + at * span / 8192, np.full(len(at), self.edge(side)),
                            linestyle="none", marker="v" if side else "^", color=colour,
                            markersize=7 if big else 4, zorder=3)

    def labels(self):
        """(text, colour, time, value) of the panel's labels, the largest first: each of the
        LABELLED largest labelled marks (all of them where one more would be left), then one
        for the rest, beside the largest of them."""
        times, values, names, rules, labelled = self.arrays()
        chosen = np.flatnonzero(labelled)
        nan = np.isnan(values[chosen])
        size = np.where(nan, 0.0, np.abs(values[chosen]))
        order = chosen[np.lexsort((times[chosen], -size, ~nan))]
        top, rest = (order, order[:0]) if len(order) <= LABELLED + 1 else \
            (order[:LABELLED], order[LABELLED:])
        colours = self.colours(values, rules)
        found = []
        for i in top:
            rule = f" ({RULES[rules[i]]})" if rules[i] >= 0 else ""
            found.append((f"{self.names[names[i]]} {self.value(values[i])}{rule}", colours[i],
                          times[i], values[i]))
        if len(rest):
            first = rest[0]
            found.append((self.rest_text(rules[rest], names[rest]) + ", the largest "
                          + self.value(values[first]), colours[first], times[first],
                          values[first]))
        return found

    def rest_text(self, rules, names):
        """What the label of the marks beyond the LABELLED largest says of them."""
        n = len(rules)
        counts = [int(np.count_nonzero(rules == r)) for r in range(len(RULES))]
        inside = []
        if (rules == EXCURSION).all():
            head = f"{n} more beyond the panel's range"
        elif (rules == UNKNOWN).all():
            head = f"{n} more values past the caps"
        elif max(counts) == n:
            head = counted(n, *[("more angle wrap", "more angle wraps"),
                                ("more jolt after a gap", "more jolts after gaps"),
                                ("more jump", "more jumps")][counts.index(n)])
        else:
            head = f"{n} more jolts"
            inside.append(", ".join(counted(c, *words) for c, words in zip(counts, RULE_COUNTS)
                                    if c))
            other = n - sum(counts)
            if other:
                inside[-1] += ", " + counted(other, "other", "others")
        of_run = np.asarray(self.runs)[names]
        if of_run.min() != of_run.max():
            b = int(np.count_nonzero(of_run == 1))
            inside.append(f"{n - b} in run A, {b} in run B")
        return head + (f" ({'; '.join(inside)})" if inside else "")

    def lines(self):
        """Each mark as --marks lists it, in the order of their times."""
        times, values, names, rules, _ = self.arrays()
        for i in np.lexsort((names, values, times)):
            v, rule = values[i], rules[i]
            past = self.cap is not None and not abs(v) <= self.cap
            if rule == EXCURSION:
                why = (f"past the cap of {self.cap:g} {self.unit}" if past else
                       f"beyond the panel's range {self.low:.{self.digits}f} to "
                       f"{self.high:.{self.digits}f}")
            else:
                why = f"{'past' if past else 'within'} the cap of {self.cap:g} {self.unit}"
                if rule >= 0:
                    why = f"{RULE_PHRASES[rule]}, {why}"
            yield (f"{self.names[names[i]]} {v:.{self.digits}f} {self.unit} at t {times[i]:.3f} s, "
                   f"{why}")


def jolt_between(jolt_times, first, last):
    """Whether a time of the sorted jolt_times lies within [first, last]."""
    i = np.searchsorted(jolt_times, first, side="left")
    return i < len(jolt_times) and jolt_times[i] <= last


def capped_panel(ax, series, largest, marks):
    """Plots series (label, run, time, values, colour, line style, the times of the channel's
    jolts) scaled to the 99.9th percentile of the values within the cap; every excursion beyond
    the scale whose records hold no jolt of its channel goes into marks, to be drawn small."""
    limit = largest.percentile()
    limit = max((limit if limit is not None else 1.0) * 1.25, 1e-3)
    for label, run, time, values, colour, style, jolt_times in series:
        ax.plot(time, values, linewidth=0.9 if style == "-" else 0.8, linestyle=style,
                color=colour, label=label)
        found = [(t, v) for first, last, t, v in excursions(time, values, -limit, limit)
                 if not jolt_between(jolt_times, first, last)]
        marks.add(label, run, [t for t, _ in found], [v for _, v in found], EXCURSION, False)
    ax.set_ylim(-limit, limit)
    marks.low, marks.high = -limit, limit


def free_spot(area, taken, mx, my, w, h, above):
    """The lower left corner of a w x h box within area, CLEAR pixels away from every box taken,
    nearest to hanging from the mark at (mx, my): on the row next to the marks' own, inward from
    the edge they are on, or on the rows after it, starting at the mark or ending there."""
    step = h + CLEAR
    first = MARK_HALF + CLEAR + h / 2  # the row's centre from the marks'
    inward = -1 if above else 1
    centres = my + inward * (first + np.arange(int(area.height // step) + 1) * step)
    xs = np.r_[mx - 3, mx + 3 - w, np.arange(area.x0 + CLEAR, area.x1 - w - CLEAR, 8)]
    xs = np.clip(xs, area.x0 + CLEAR, area.x1 - CLEAR - w)
    # Starting at the mark before ending there, a row farther before 3 pixels aside.
    spots = sorted((3 * abs(c - my) + min(abs(x - mx + 3), abs(x + w - mx - 3) + 1), x, c - h / 2)
                   for c in centres for x in xs)
    for _, x, y in spots:
        if y < area.y0 + CLEAR or y + h > area.y1 - CLEAR:
            continue
        if all(x >= b.x1 + CLEAR or b.x0 >= x + w + CLEAR or y >= b.y1 + CLEAR or
               b.y0 >= y + h + CLEAR for b in taken):
            return x, y
    return xs[0], centres[0] - h / 2  # no room left: by the mark


def place_labels(fig, panels, fixed):
    """Writes each panel's labels in its colour beside its mark, on the free spot nearest to it
    within the panel: no two labels overlap, nor a label and a text of fixed. Returns
    (panel, text, box in display pixels) of each."""
    renderer = fig.canvas.get_renderer()
    taken = [t.get_window_extent(renderer) for t in fixed]
    placed = []
    for ax, panel, marks in panels:
        area = ax.get_window_extent(renderer)
        for text, colour, t, v in marks.labels():
            above = v > 0 or math.isnan(v)
            mx, my = ax.transData.transform((t, marks.edge(above)))
            # Outlined in white, to be read over the lines.
            artist = ax.text(0, 0, text, fontsize=LABEL_POINTS, color=colour, ha="left",
                             va="bottom", transform=matplotlib.transforms.IdentityTransform(),
                             path_effects=[matplotlib.patheffects.withStroke(linewidth=2.5,
                                                                             foreground="white")],
                             zorder=4)
            box = artist.get_window_extent(renderer)
            x, y = free_spot(area, taken, mx, my, box.width, box.height, above)
            artist.set_position((x - box.x0, y - box.y0))
            box = artist.get_window_extent(renderer)
            taken.append(box)
            placed.append((panel, text, box))
    return placed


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
                        help="list every mark on standard output")
    parser.add_argument("--label-boxes", default=None, metavar="FILE",
                        help="write the figure's size and each text's box in pixels (JSON)")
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
    # Each text in display pixels, which are the PNG's at the dpi it is saved with.
    fig, axes = plt.subplots(6, 1, figsize=(13, 15), sharex=True, dpi=90,
                             gridspec_kw={"height_ratios": [1.2, 1, 1.3, 1.3, 0.8, 0.8]})
    title = args.title or args.csv
    if data.count == 0:
        for ax in axes:
            ax.text(0.5, 0.5, "no telemetry records", ha="center", va="center",
                    transform=ax.transAxes)
        fig.suptitle(title)
        fig.savefig(args.png, dpi=90)
        return 0

    counts = f"{data.count} records: {data.running} running, {data.count - data.running} idle; "
    if args.compare:
        counts += f"run A {data.jolts.counts()}\nrun B (dashed) {runs[1][0].jolts.counts()}"
    else:
        counts += data.jolts.counts()
    # The runs whose records can be drawn: run B may have sent none.
    runs = [(run, n, style, name) for n, (run, style, name) in enumerate(runs) if run.count]

    panels = []  # (axes, name, PanelMarks) of each panel with marks
    ax = axes[0]
    marks = PanelMarks(None, "deg", 0, -190, 190)
    for run, n, style, name in runs:
        time, yaw = run.series("yaw_deg")
        ax.plot(time, yaw, linewidth=0.9, linestyle=style, label="yaw" + name, color="tab:blue")
        found = excursions(time, yaw, -190, 190)
        marks.add("yaw" + name, n, [e[2] for e in found], [e[3] for e in found], EXCURSION, True)
    panels.append((ax, "yaw", marks))
    ax.set_ylabel("yaw (deg)")
    ax.set_ylim(-190, 190)
    ax.set_xlim(data.first, data.last)
    ax.set_yticks([-180, -90, 0, 90, 180])
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)

    ax = axes[1]
    for run, n, style, name in runs:
        ax.plot(*run.series("pitch_deg"), linewidth=0.9, linestyle=style, label="pitch" + name,
                color="tab:orange")
        ax.plot(*run.series("roll_deg"), linewidth=0.9, linestyle=style, label="roll" + name,
                color="tab:green")
    ax.set_ylabel("pitch, roll (deg)")
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)

    def channels_panel(ax, panel, channels, largest, cap, unit, digits, ylabel):
        """The three channels of each run, one colour each, scaled to the values within cap;
        each run's jolts marked."""
        marks = PanelMarks(cap, unit, digits, -1.0, 1.0)
        series = []
        for run, n, style, name in runs:
            for (label, column), colour in zip(channels, ["tab:blue", "tab:orange", "tab:green"]):
                times, values, rules = run.jolts.of(column)
                marks.add(label + name, n, times, values, rules, True)
                series.append((label + name, n, *run.series(column), colour, style,
                               np.sort(times)))
        capped_panel(ax, series, largest, marks)
        ax.set_xlim(data.first, data.last)
        ax.set_ylabel(ylabel)
        ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)
        panels.append((ax, panel, marks))

    channels_panel(axes[2], "rate", [("yaw rate", "yaw_rate_deg"),
                                     ("pitch rate", "pitch_rate_deg"),
                                     ("roll rate", "roll_rate_deg")],
                   limits["rate"], RATE_CAP, "deg/s", 0, "angular rate (deg/s)")
    channels_panel(axes[3], "accel", [("accel1 X", "accel1"), ("accel2 Z (up)", "accel2"),
                                      ("accel3 Y", "accel3")],
                   limits["accel"], ACCEL_CAP, "m/s²", 1, "acceleration (m/s²)")

    ax = axes[4]
    marks = PanelMarks(None, "", 0, -0.5, 4.5)
    for run, n, style, name in runs:
        time, surface = run.series("surface1")
        ax.step(time, surface, where="post", linewidth=1.2, linestyle=style, color="tab:brown")
        found = excursions(time, surface, -0.5, 4.5)
        marks.add("surface" + name, n, [e[2] for e in found], [e[3] for e in found], EXCURSION,
                  True)
    panels.append((ax, "surface", marks))
    ax.set_yticks(range(5))
    ax.set_yticklabels(SURFACES, fontsize=8)
    ax.set_ylim(-0.5, 4.5)
    ax.set_xlim(data.first, data.last)
    ax.set_ylabel("surface class")

    ax = axes[5]
    for run, n, style, name in runs:
        ax.plot(*run.series("rpm"), linewidth=0.9, linestyle=style, color="tab:purple")
    ax.set_ylabel("engine (rpm)")
    ax.set_xlabel("host time (s)")

    for ax in axes:
        for start, end in data.spans:
            ax.axvspan(start, end, color="0.85", zorder=0, linewidth=0)
        ax.grid(True, linewidth=0.3)
    for ax, _, marks in panels:
        marks.draw(ax)
    # The key, on a line of its own below the clock's label: above the panels it would meet the
    # title's lines.
    note = axes[5].annotate("grey: idle records; marks at a panel's edge: red past the caps, "
                            "purple a jolt within them, small orange clipped by the scale",
                            (0.5, 0), xycoords=axes[5].xaxis.label, xytext=(0, -3),
                            textcoords="offset points", ha="center", va="top", fontsize=8,
                            color="0.4")
    heading = fig.suptitle(f"{title}\n{counts}", fontsize=11)
    fig.tight_layout()
    fixed = [heading, note, axes[5].xaxis.label]
    placed = place_labels(fig, panels, fixed)
    fig.savefig(args.png, dpi=90)
    if args.label_boxes:
        renderer = fig.canvas.get_renderer()
        width, height = fig.canvas.get_width_height()
        # In the PNG's pixels, from its top left.
        texts = [(kind, None, t.get_text(), t.get_window_extent(renderer))
                 for kind, t in zip(("title", "note", "axis"), fixed)]
        texts += [("label", panel, text, box) for panel, text, box in placed]

        def pixels(box):
            return [box.x0, height - box.y1, box.x1, height - box.y0]

        with open(args.label_boxes, "w", encoding="utf-8") as f:
            json.dump({"figure": [width, height],
                       "panels": {panel: pixels(ax.get_window_extent(renderer))
                                  for ax, panel, _ in panels},
                       "texts": [{"kind": kind, "panel": panel, "text": text, "box": pixels(box)}
                                 for kind, panel, text, box in texts]}, f, indent=1,
                      ensure_ascii=False)
    if args.marks:
        for _, _, marks in panels:
            for line in marks.lines():
                print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
