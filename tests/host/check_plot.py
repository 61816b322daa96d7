#!/usr/bin/python3
"""plot-drive.py over a drive far longer than its bins: every spike is marked as a plot of every
record marks it, with the capped panels scaled as the 99.9th percentile of all their values
scales them.

    check_plot.py PLOT_DRIVE WORK_DIR [RECORDS]

The drive is made here: gentle sines with spikes (a single record past the cap, two adjacent
records of opposite sign, a record that is no number, a run of records past the cap, a record
within the cap that the scale clips) at frames that fall anywhere in their bins.
"""

import math
import os
import random
import subprocess
import sys

RATE_CAP = 4000.0
ACCEL_CAP = 3 * 9.80665
COLUMNS = ["frame", "time", "state", "yaw_deg", "pitch_deg", "roll_deg", "yaw_rate_deg",
           "pitch_rate_deg", "roll_rate_deg", "accel1", "accel2", "accel3", "surface1", "rpm"]
RATES = ["yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg"]
ACCELS = ["accel1", "accel2", "accel3"]
LABELS = {"yaw_rate_deg": "yaw rate", "pitch_rate_deg": "pitch rate", "roll_rate_deg": "roll rate",
          "accel1": "accel1 X", "accel2": "accel2 Z (up)", "accel3": "accel3 Y"}


def drive(records):
    """The rows, and the spikes {(column, frame): value}."""
    rng = random.Random(20)
    spikes = {}
    for n in range(40):
        frame = rng.randrange(100, records - 100)
        column = rng.choice(RATES + ACCELS)
        cap = RATE_CAP if column in RATES else ACCEL_CAP
        kind = n % 5
        if kind == 0:
            spikes[(column, frame)] = rng.uniform(1.5, 9) * cap * rng.choice([-1, 1])
        elif kind == 1:  # two records, opposite signs
            spikes[(column, frame)] = 2 * cap
            spikes[(column, frame + 1)] = -3 * cap
        elif kind == 2:
            spikes[(column, frame)] = math.nan
        elif kind == 3:  # a run past the cap: its peak is marked
            for i, scale in enumerate([1.2, 1.9, 1.4]):
                spikes[(column, frame + i)] = scale * cap
        else:  # within the cap, but past the panel's scale
            spikes[(column, frame)] = -cap / rng.uniform(3, 30)
    rows = []
    for k in range(records):
        t = (k + 1) / 60.0
        values = {"frame": str(k), "time": f"{t:.6f}", "state": "1" if k % 20000 < 30 else "0",
                  "yaw_deg": f"{(t * 8) % 360 - 180:.3f}", "pitch_deg": f"{math.sin(t):.4f}",
                  "roll_deg": f"{math.cos(t):.4f}", "surface1": str((k // 5000) % 5),
                  "rpm": f"{2000 + 500 * math.sin(t / 7):.1f}"}
        for i, column in enumerate(RATES + ACCELS):
            value = spikes.get((column, k), (9 if column in RATES else 2.5) *
                               math.sin(t / (3 + i)))
            values[column] = repr(value) if not math.isnan(value) else "nan"
        rows.append(",".join(values[c] for c in COLUMNS))
    return rows, spikes


def expected(rows, spikes):
    """The marks of the capped panels as plot-drive.py lists them when it plots every record."""
    series = {c: [] for c in RATES + ACCELS}
    times = []
    for row in rows:
        fields = dict(zip(COLUMNS, row.split(",")))
        times.append(float(fields["time"]))
        for c in series:
            series[c].append(float(fields[c]))
    marks = []
    for panel, columns, cap, unit, digits in (("rate", RATES, RATE_CAP, "deg/s", 0),
                                               ("accel", ACCELS, ACCEL_CAP, "m/s²", 1)):
        inside = sorted(abs(v) for c in columns for v in series[c] if abs(v) <= cap)
        limit = max(inside[int(0.999 * (len(inside) - 1))] * 1.25, 1e-3)
        for c in columns:
            values, run, side = series[c], [], 0
            for i, v in enumerate(values + [0.0]):
                now = 0 if -limit <= v <= limit else (1 if v > limit or math.isnan(v) else -1)
                if now != side and run:
                    nan = [j for j in run if math.isnan(values[j])]
                    peak = nan[0] if nan else max(run, key=lambda j: abs(values[j]))
                    why = (f"past the cap of {cap:g} {unit}" if not abs(values[peak]) <= cap else
                           f"beyond the panel's range {-limit:.{digits}f} to {limit:.{digits}f}")
                    marks.append(f"{LABELS[c]} {values[peak]:.{digits}f} {unit} at t "
                                 f"{times[peak]:.3f} s, {why}")
                    run = []
                side = now
                if now:
                    run.append(i)
    return sorted(marks)


def main():
    plot, work = sys.argv[1], sys.argv[2]
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 250000
    os.makedirs(work, exist_ok=True)
    rows, spikes = drive(records)
    csv = os.path.join(work, "telemetry.csv")
    with open(csv, "w", newline="\n") as f:
        f.write(",".join(COLUMNS) + "\n" + "\n".join(rows) + "\n")
    want = expected(rows, spikes)
    done = subprocess.run([plot, csv, os.path.join(work, "drive.png"), "--marks"],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"check_plot: plot-drive.py exited {done.returncode}: {done.stderr}")
    # The sines stay within their panels: every mark is a spike's.
    got = sorted(done.stdout.splitlines())
    if got != want:
        print("check_plot: the marks differ from those of a plot of every record:\n  want "
              + "\n       ".join(want) + "\n  got  " + "\n       ".join(got), file=sys.stderr)
        return 1
    if len(want) < len(spikes) // 2 or not os.path.getsize(os.path.join(work, "drive.png")):
        print("check_plot: too few marks, or no picture", file=sys.stderr)
        return 1
    print(f"check_plot: {len(got)} marks of {records} records, as a plot of every record "
          "marks them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
