#!/usr/bin/python3
"""Plots a drive recorded by orrindale-host's motion recorder (telemetry.csv) as a PNG.

    plot-drive.py telemetry.csv drive.png [--title TEXT] [--marks] [--compare B.csv]
    plot-drive.py CAPTURE.csv drive.png [--title TEXT] [--marks]
    plot-drive.py --send-times send-times.csv sends.png [--title TEXT]

A capture that the plug-in wrote in the engine (docs/capture-format.md) is plotted alone, from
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

Uses Debian's python3-matplotlib (run with /usr/bin/python3).
"""

import argparse
import csv
import math
import struct
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

RATE_CAP = 4000.0  # deg/s
SLOW_SEND_MS = 1.0
STANDARD_GRAVITY = 9.80665  # m/s^2, 1 g, as orrindale-host and the plug-in count it
ACCEL_CAP = 3 * STANDARD_GRAVITY  # m/s^2, 3 g
SURFACES = ["0 unknown", "1 hard", "2 vegetation", "3 earth", "4 gravel"]


def number(text):
    try:
        return float(text) if not text.startswith("0x") else int(text, 16)
    except ValueError:
        return math.nan


def capture_rows(lines):
    """The records of a capture, as the recorder's rows: frame, time and the sent_* columns.
    A row whose fields do not match the header (a last line cut short) is left out."""
    rows = [r for r in csv.reader(l for l in lines if l.strip() and not l.lstrip().startswith("#"))]
    header, records = rows[0], []
    clock = 0.0
    for fields in rows[1:]:
        if len(fields) != len(header):
            continue
        row = dict(zip(header, fields))
        # The frame time is a float: the host's clock sums it as such.
        clock += struct.unpack("<f", struct.pack("<f", number(row.get("dt", "0"))))[0]
        if row["sent"].strip() != "1":
            continue
        record = {"frame": row.get("frame", ""), "time": f"{clock:.6f}"}
        record.update({k[len("sent_"):]: v for k, v in row.items() if k.startswith("sent_")})
        records.append(record)
    return records


def read(path):
    with open(path, newline="") as f:
        lines = f.read().splitlines()
    body = [l for l in lines if l.strip() and not l.lstrip().startswith("#")]
    if body and "sent" in next(csv.reader(body[:1])):
        rows = capture_rows(lines)
    else:
        rows = list(csv.DictReader(lines))
    columns = {}
    for name in rows[0].keys() if rows else []:
        columns[name] = [number(row[name]) for row in rows]
    return columns


def idle_spans(time, state):
    """(start, end) of each run of idle records."""
    spans, start = [], None
    for i, s in enumerate(state):
        if s == 1 and start is None:
            start = time[i - 1] if i > 0 else time[i]
        if s != 1 and start is not None:
            spans.append((start, time[i - 1]))
            start = None
    if start is not None:
        spans.append((start, time[-1]))
    return spans


def excursions(time, values, low, high, label):
    """One (time, peak, label) per run of consecutive values beyond [low, high] on one side.
    The peak is the value farthest out, or nan when the run holds one."""
    found, run = [], []

    def close():
        if run:
            nan = [i for i in run if math.isnan(values[i])]
            peak = nan[0] if nan else max(run, key=lambda i: abs(values[i]))
            found.append((time[peak], values[peak], label))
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
        # Marks close together on one edge have their texts stepped apart.
        step = last_text.get(above, (None, -1))
        level = step[1] + 1 if step[0] is not None and t - step[0] < 0.06 * span else 0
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


def capped_panel(ax, series, cap, unit, digits):
    """Plots series (label, time, values, colour, line style) scaled to the frames within cap,
    and marks every excursion beyond the scale. Returns the number of values past the cap of
    each line style and the marks' text lines."""
    inside = [abs(v) for _, _, values, _, _ in series for v in values if abs(v) <= cap]
    inside.sort()
    limit = inside[int(0.999 * (len(inside) - 1))] if inside else 1.0
    limit = max(limit * 1.25, 1e-3)
    marks, over = [], {}
    for label, time, values, colour, style in series:
        ax.plot(time, values, linewidth=0.9 if style == "-" else 0.8, linestyle=style,
                color=colour, label=label)
        marks += excursions(time, values, -limit, limit, label)
        over[style] = over.get(style, 0) + sum(1 for v in values if not abs(v) <= cap)
    ax.set_ylim(-limit, limit)
    return over, mark_excursions(ax, marks, -limit, limit, cap, unit, digits)


def nearest_rank(sorted_values, p):
    rank = math.ceil(p / 100.0 * len(sorted_values))
    return sorted_values[min(max(rank, 1), len(sorted_values)) - 1]


def plot_send_times(path, png, title):
    frames, sends = [], []
    with open(path, newline="") as f:
        # send-times.csv, or a capture itself: its comment lines skipped, its rows as written.
        for row in csv.DictReader(l for l in f if l.strip() and not l.lstrip().startswith("#")):
            ns = number((row.get("send_ns") or "").strip())
            if not math.isnan(ns):
                frames.append(number(row.get("frame") or ""))
                sends.append(ns / 1e3)
    fig, ax = plt.subplots(1, 1, figsize=(13, 3.6))
    if not sends:
        ax.text(0.5, 0.5, "no send was timed", ha="center", va="center", transform=ax.transAxes)
        fig.suptitle(title)
        fig.savefig(png, dpi=90)
        return 0
    ordered = sorted(sends)
    median, p99, top = nearest_rank(ordered, 50), nearest_rank(ordered, 99), ordered[-1]
    slow_us = SLOW_SEND_MS * 1000.0
    # A log scale shows a library that answers in microseconds and one that blocks for
    # milliseconds on the same chart, with the 1 ms line always on it.
    ax.set_yscale("log")
    ax.plot(frames, [max(v, 0.01) for v in sends], linewidth=0.7, color="tab:blue",
            label="send time")
    slow = [(f, v) for f, v in zip(frames, sends) if v > slow_us]
    if slow:
        ax.plot([f for f, _ in slow], [v for _, v in slow], linestyle="none", marker="o",
                markersize=4, color="red", label=f"{len(slow)} over 1 ms")
    for value, name, style in ((median, "median", ":"), (p99, "99th percentile", "--"),
                               (top, "maximum", "-.")):
        ax.axhline(max(value, 0.01), color="0.3", linestyle=style, linewidth=1.0,
                   label=f"{name} {value:.1f} µs")
    ax.axhline(slow_us, color="red", linewidth=0.9, label="1 ms")
    ax.set_ylim(max(ordered[0], 0.01) * 0.6, max(top, slow_us) * 1.8)
    ax.set_xlabel("frame")
    ax.set_ylabel("library send (µs)")
    ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}"))
    ax.grid(True, linewidth=0.3)
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)
    fig.suptitle(f"{title}\n{len(sends)} sends: median {median:.1f} µs, 99th percentile "
                 f"{p99:.1f} µs, maximum {top:.1f} µs; {len(slow)} over 1 ms", fontsize=11)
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

    data = read(args.csv)
    # Run B's records, drawn dashed over run A's in the same colours.
    runs = [(data, "-", "")]
    if args.compare:
        runs.append((read(args.compare), "--", ", B"))
    fig, axes = plt.subplots(6, 1, figsize=(13, 15), sharex=True,
                             gridspec_kw={"height_ratios": [1.2, 1, 1.3, 1.3, 0.8, 0.8]})
    title = args.title or args.csv
    if not data or not data.get("time"):
        for ax in axes:
            ax.text(0.5, 0.5, "no telemetry records", ha="center", va="center",
                    transform=ax.transAxes)
        fig.suptitle(title)
        fig.savefig(args.png, dpi=90)
        return 0

    t = data["time"]
    state = data["state"]
    spans = idle_spans(t, state)
    running = sum(1 for s in state if s == 0)
    # The runs whose records can be drawn: run B may have sent none.
    runs = [(run, style, name) for run, style, name in runs if run and run.get("time")]

    marks = []
    ax = axes[0]
    for run, style, name in runs:
        ax.plot(run["time"], run["yaw_deg"], linewidth=0.9, linestyle=style, label="yaw" + name,
                color="tab:blue")
        marks += mark_excursions(ax, excursions(run["time"], run["yaw_deg"], -190, 190,
                                                "yaw" + name), -190, 190, None, "deg", 0)
    ax.set_ylabel("yaw (deg)")
    ax.set_ylim(-190, 190)
    ax.set_xlim(t[0], t[-1])
    ax.set_yticks([-180, -90, 0, 90, 180])
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)

    ax = axes[1]
    for run, style, name in runs:
        ax.plot(run["time"], run["pitch_deg"], linewidth=0.9, linestyle=style,
                label="pitch" + name, color="tab:orange")
        ax.plot(run["time"], run["roll_deg"], linewidth=0.9, linestyle=style, label="roll" + name,
                color="tab:green")
    ax.set_ylabel("pitch, roll (deg)")
    ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)

    def channels_panel(ax, channels, cap, unit, digits, ylabel):
        """The three channels of each run, one colour each, scaled to the values within cap."""
        series = [(f"{label}{name}", run["time"], run[column], colour, style)
                  for run, style, name in runs
                  for (label, column), colour in zip(channels, ["tab:blue", "tab:orange",
                                                                "tab:green"])]
        over, lines = capped_panel(ax, series, cap, unit, digits)
        ax.set_xlim(t[0], t[-1])
        ax.set_ylabel(ylabel)
        ax.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), fontsize=8)
        return over, lines

    over_rate, lines = channels_panel(axes[2], [("yaw rate", "yaw_rate_deg"),
                                                ("pitch rate", "pitch_rate_deg"),
                                                ("roll rate", "roll_rate_deg")],
                                      RATE_CAP, "deg/s", 0, "angular rate (deg/s)")
    marks += lines
    over_accel, lines = channels_panel(axes[3], [("accel1 X", "accel1"),
                                                 ("accel2 Z (up)", "accel2"),
                                                 ("accel3 Y", "accel3")],
                                       ACCEL_CAP, "m/s²", 1, "acceleration (m/s²)")
    marks += lines

    ax = axes[4]
    for run, style, name in runs:
        ax.step(run["time"], run["surface1"], where="post", linewidth=1.2, linestyle=style,
                color="tab:brown")
        marks += mark_excursions(ax, excursions(run["time"], run["surface1"], -0.5, 4.5,
                                                "surface" + name), -0.5, 4.5, None, "", 0)
    ax.set_yticks(range(5))
    ax.set_yticklabels(SURFACES, fontsize=8)
    ax.set_ylim(-0.5, 4.5)
    ax.set_xlim(t[0], t[-1])
    ax.set_ylabel("surface class")

    ax = axes[5]
    for run, style, name in runs:
        ax.plot(run["time"], run["rpm"], linewidth=0.9, linestyle=style, color="tab:purple")
    ax.set_ylabel("engine (rpm)")
    ax.set_xlabel("host time (s)")

    for ax in axes:
        for start, end in spans:
            ax.axvspan(start, end, color="0.85", zorder=0, linewidth=0)
        ax.grid(True, linewidth=0.3)
    axes[0].text(1.0, 1.02, "grey: idle records", transform=axes[0].transAxes, ha="right",
                 fontsize=8, color="0.4")
    counts = (f"{over_rate.get('-', 0)} rate values over 4000 deg/s, "
              f"{over_accel.get('-', 0)} accelerations over 3 g")
    if args.compare:
        counts = (f"run A {counts}; run B (dashed) {over_rate.get('--', 0)} and "
                  f"{over_accel.get('--', 0)}")
    fig.suptitle(f"{title}\n{len(t)} records: {running} running, {len(t) - running} idle; "
                 f"{counts}", fontsize=11)
    fig.tight_layout()
    fig.savefig(args.png, dpi=90)
    if args.marks:
        for line in marks:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
