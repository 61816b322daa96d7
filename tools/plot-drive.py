#!/usr/bin/python3
"""Plots a drive recorded by orrindale-host's motion recorder (telemetry.csv) as a PNG.

    plot-drive.py telemetry.csv drive.png [--title TEXT]

Panels over the host's clock: heading (yaw), pitch and roll, the three angular rates, the three
accelerations, the surface class, and the engine speed. Frames sent as idle records are shaded
grey in every panel. Rates and accelerations beyond the caps that motion software applies
(4000 deg/s, 3 g) would flatten the rest of their panel, so the panel is scaled to the other
frames and each such frame is marked at the edge with its value.

Uses Debian's python3-matplotlib (run with /usr/bin/python3).
"""

import argparse
import csv
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

RATE_CAP = 4000.0  # deg/s
ACCEL_CAP = 29.43  # m/s^2, 3 g
SURFACES = ["0 unknown", "1 hard", "2 vegetation", "3 earth", "4 gravel"]


def read(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    columns = {}
    for name in rows[0].keys() if rows else []:
        values = []
        for row in rows:
            text = row[name]
            try:
                values.append(float(text) if not text.startswith("0x") else int(text, 16))
            except ValueError:
                values.append(math.nan)
        columns[name] = values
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


def capped_panel(ax, time, series, cap, unit):
    """Plots series (label, values) scaled to the frames within cap; marks the others."""
    inside = [abs(v) for _, values in series for v in values if abs(v) <= cap]
    inside.sort()
    limit = inside[int(0.999 * (len(inside) - 1))] if inside else 1.0
    limit = max(limit * 1.25, 1e-3)
    marked = []
    for label, values in series:
        line, = ax.plot(time, values, linewidth=0.9, label=label)
        for t, v in zip(time, values):
            if not abs(v) <= cap:
                edge = limit * 0.92 if v > 0 or math.isnan(v) else -limit * 0.92
                ax.plot([t], [edge], marker="v" if v > 0 else "^", color="red", markersize=7)
                marked.append((t, edge, v, label))
    for t, edge, v, label in marked[:8]:
        ax.annotate(f"{label} {v:.0f} {unit}", (t, edge), textcoords="offset points",
                    xytext=(4, -10 if edge > 0 else 4), fontsize=7, color="red")
    ax.set_ylim(-limit, limit)
    return len(marked)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("csv")
    parser.add_argument("png")
    parser.add_argument("--title", default=None)
    args = parser.parse_args()

    data = read(args.csv)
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

    ax = axes[0]
    ax.plot(t, data["yaw_deg"], linewidth=0.9, label="yaw", color="tab:blue")
    ax.set_ylabel("yaw (deg)")
    ax.set_ylim(-190, 190)
    ax.set_yticks([-180, -90, 0, 90, 180])
    ax.legend(loc="upper left", fontsize=8)

    ax = axes[1]
    ax.plot(t, data["pitch_deg"], linewidth=0.9, label="pitch", color="tab:orange")
    ax.plot(t, data["roll_deg"], linewidth=0.9, label="roll", color="tab:green")
    ax.set_ylabel("pitch, roll (deg)")
    ax.legend(loc="upper left", fontsize=8)

    ax = axes[2]
    rates = [("yaw rate", data["yaw_rate_deg"]), ("pitch rate", data["pitch_rate_deg"]),
             ("roll rate", data["roll_rate_deg"])]
    over_rate = capped_panel(ax, t, rates, RATE_CAP, "deg/s")
    ax.set_ylabel("angular rate (deg/s)")
    ax.legend(loc="upper left", fontsize=8)

    ax = axes[3]
    accels = [("accel1 X", data["accel1"]), ("accel2 Z (up)", data["accel2"]),
              ("accel3 Y", data["accel3"])]
    over_accel = capped_panel(ax, t, accels, ACCEL_CAP, "m/s²")
    ax.set_ylabel("acceleration (m/s²)")
    ax.legend(loc="upper left", fontsize=8)

    ax = axes[4]
    ax.step(t, data["surface1"], where="post", linewidth=1.2, color="tab:brown")
    ax.set_yticks(range(5))
    ax.set_yticklabels(SURFACES, fontsize=8)
    ax.set_ylim(-0.5, 4.5)
    ax.set_ylabel("surface class")

    ax = axes[5]
    ax.plot(t, data["rpm"], linewidth=0.9, color="tab:purple")
    ax.set_ylabel("engine (rpm)")
    ax.set_xlabel("host time (s)")

    for ax in axes:
        for start, end in spans:
            ax.axvspan(start, end, color="0.85", zorder=0, linewidth=0)
        ax.grid(True, linewidth=0.3)
    axes[0].text(1.0, 1.02, "grey: idle records", transform=axes[0].transAxes, ha="right",
                 fontsize=8, color="0.4")
    fig.suptitle(f"{title}\n{len(t)} records: {running} running, {len(t) - running} idle; "
                 f"{over_rate} rate values over 4000 deg/s, {over_accel} accelerations over 3 g",
                 fontsize=11)
    fig.tight_layout()
    fig.savefig(args.png, dpi=90)
    return 0


if __name__ == "__main__":
    sys.exit(main())
