#!/usr/bin/python3
"""plot-drive.py over drives far longer than its bins, with the jolts that spikes.csv names beside
them: every jolt is marked, and every excursion beyond a capped panel's scale that is no jolt, as a
plot of every record marks them; a panel carries at most five labels of its largest marks and one
for the rest, no two texts of the figure overlap, each stays inside its panel and the figure, and
the title counts the jolt frames as the summary does.

    check_plot.py PLOT_DRIVE WORK_DIR CASE...

The drives are made here: gentle sines with jolts at frames that fall anywhere in their bins
(angle wraps many times over; frames after a gap jolting on several channels, one value past the
caps and others within them, one within the panel's scale; jumps: a single record past the cap,
two adjacent records of opposite sign, a record that is no number, a run of records past the cap;
a record sent outside a frame), and values within the cap that the scale clips, which are no
jolts. Each case writes its drive's spikes.csv as orrindale-host does, or one of an older
orrindale-host without the rule column, or none: then the values past the caps are the jolts.
"""

import json
import math
import os
import random
import struct
import subprocess
import sys

import numpy as np

RATE_CAP = 4000.0
ACCEL_CAP = 3 * 9.80665
COLUMNS = ["frame", "time", "state", "yaw_deg", "pitch_deg", "roll_deg", "yaw_rate_deg",
           "pitch_rate_deg", "roll_rate_deg", "accel1", "accel2", "accel3", "surface1", "rpm"]
RATES = ["yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg"]
ACCELS = ["accel1", "accel2", "accel3"]
LABELS = {"yaw_rate_deg": "yaw rate", "pitch_rate_deg": "pitch rate", "roll_rate_deg": "roll rate",
          "accel1": "accel1 X", "accel2": "accel2 Z (up)", "accel3": "accel3 Y"}
PANELS = {"rate": (RATES, RATE_CAP, "deg/s", 0), "accel": (ACCELS, ACCEL_CAP, "m/s²", 1)}
PHRASES = {"wrap": "an angle wrap", "gap": "after a gap", "jump": "a jump"}
BINS = 4096  # plot-drive.py's bins of records per line
MOST_LABELS = 5 + 1

# name: records, angle wraps, the other jolts of each kind, the spikes.csv written ("new", "old"
# without its rule column, or None), and for run B of --compare the wraps and other jolts of its
# drive.
CASES = {
    "long": dict(records=300_000, wraps=112, others=6, spikes="new"),
    "compare": dict(records=30_000, wraps=12, others=2, spikes="new", b=(3, 1)),
    "older-run": dict(records=30_000, wraps=12, others=2, spikes="old"),
    "records-alone": dict(records=30_000, wraps=12, others=2, spikes=None),
    "wraps-alone": dict(records=60_000, wraps=40, others=0, spikes="new"),
    "very-long": dict(records=1_700_000, wraps=640, others=4, spikes="new"),
}


def text(value):
    return repr(value) if not math.isnan(value) else "nan"


def drive(records, wraps, others, seed):
    """The rows of telemetry.csv (a function that makes them), the times and the values of every
    record by column, the jolts (for each record that jolts, {column: (value text, rule, cause,
    key)}), and each record's frame and time as written."""
    rng = random.Random(seed)
    per = math.ceil((records + 1) / BINS)
    # Far enough apart that no two planted records share a bin, or bins side by side.
    starts = rng.sample(range(3, (records - 10) // (3 * per)), wraps + 7 * others)
    starts = [s * 3 * per + rng.randrange(per) for s in starts]
    kinds = ["wrap"] * wraps + [k for k in ("gap", "single", "pair", "nan", "run", "clip",
                                            "outside") for _ in range(others)]
    jolts, set_values, between = {}, {}, set()
    for start, kind in zip(starts, kinds):
        column = rng.choice(RATES + ACCELS)
        cap = RATE_CAP if column in RATES else ACCEL_CAP
        if kind == "wrap":
            turn = rng.uniform(359.0, 359.9) * rng.choice([-1, 1])
            jolts[start] = {"yaw_rate_deg": (turn * 60, "wrap",
                                             f"an angle wrap (yaw by {turn:.1f} deg in one frame)",
                                             '"unwrap_angles": true')}
        elif kind == "gap":  # past the caps, within them, within the panel's scale
            why, key = "a gap (the engine off the frame before)", '"settle_after_gaps": true'
            jolts[start] = {"yaw_rate_deg": (1620.3, "gap", why, key),
                            "pitch_rate_deg": (-5.25, "gap", why, key),
                            "accel1": (180.0, "gap", why, key)}
        elif kind == "single":
            jolts[start] = {column: (rng.uniform(1.5, 9) * cap * rng.choice([-1, 1]), "jump",
                                     "a jump", '"rate_limit"')}
        elif kind == "pair":
            jolts[start] = {column: (2 * cap, "jump", "a jump", '"rate_limit"')}
            jolts[start + 1] = {column: (-3 * cap, "jump", "a jump", '"rate_limit"')}
        elif kind == "nan":
            jolts[start] = {column: (math.nan, "jump", "not a number", '"acceleration_limit"')}
        elif kind == "run":
            for i, scale in enumerate([1.2, 1.9, 1.4]):
                jolts[start + i] = {column: (scale * cap, "jump", "a jump", '"rate_limit"')}
        elif kind == "outside":  # a record sent between frames: no frame, and no cause told
            jolts[start] = {"accel2": (math.nan, "jump", "", "")}
            between.add(start)
        else:  # within the cap, but past the panel's scale: no jolt
            set_values[(column, start)] = -cap / rng.uniform(3, 30)
    for k, found in jolts.items():
        for column, (value, *_) in found.items():
            set_values[(column, k)] = value
    k = np.arange(records)
    t = (k + 1) / 60.0
    clock = [f"{x:.6f}" for x in t]
    values = {}
    for i, column in enumerate(RATES + ACCELS):
        # In 64ths, which six decimals write exactly: the values read back are these.
        values[column] = np.round((9 if column in RATES else 2.5) * np.sin(t / (3 + i)) * 64) / 64
    for (column, at), value in set_values.items():
        values[column][at] = value
    planted = {key: text(value) for key, value in set_values.items()}
    frames = [str(i) for i in range(records)]
    for at in between:
        frames[at], clock[at] = "", clock[at - 1]

    def rows():
        for i in range(records):
            x = t[i]
            yield ",".join(
                [frames[i], clock[i], "1" if i % 20000 < 30 else "0", f"{(x * 8) % 360 - 180:.3f}",
                 f"{math.sin(x):.4f}", "0"]
                + [planted.get((c, i)) or f"{values[c][i]:.6f}" for c in RATES + ACCELS]
                + [str((i // 5000) % 5), "2000"])

    rows_of = {at: {c: (text(v), *rest) for c, (v, *rest) in found.items()}
               for at, found in jolts.items()}
    # The times as plot-drive.py reads them, from their texts.
    times = np.array([float(c) for c in clock])
    return rows, times, values, rows_of, frames, clock


def csv_field(value):
    return '"' + value.replace('"', '""') + '"' if ("," in value or '"' in value) else value


def spikes_lines(jolts, frames, clock, rules):
    """spikes.csv as orrindale-host writes it: one row per jolting channel of each jolt frame, in
    frame order, the channels in their order; without the rule column for an older one."""
    lines = ["frame,time,column,value,cause,key" + (",rule" if rules else "")]
    for at in sorted(jolts):
        for column in RATES + ACCELS:
            if column in jolts[at]:
                value, rule, cause, key = jolts[at][column]
                fields = [frames[at], clock[at], column, value, csv_field(cause), csv_field(key)]
                lines.append(",".join(fields + ([rule] if rules else [])))
    return lines


def write_run(folder, rows, jolts, frames, clock, spikes):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "telemetry.csv"), "w", newline="\n") as f:
        f.write(",".join(COLUMNS) + "\n")
        f.writelines(row + "\n" for row in rows())
    path = os.path.join(folder, "spikes.csv")
    if os.path.exists(path):
        os.remove(path)
    if spikes:
        with open(path, "w", newline="\n") as f:
            f.write("\n".join(spikes_lines(jolts, frames, clock, spikes == "new")) + "\n")


class Expected:
    """What the plot of one run must show, worked out from every record and the jolts."""

    def __init__(self, times, values, jolts, named, suffix, limits):
        self.named = named  # the run's spikes.csv names its jolts with their rules
        self.marks = []  # (panel, time, value, name, rule: None for a jolt without, jolt)
        self.limit = limits
        self.frames = {"wrap": 0, "gap": 0, "jump": 0}
        self.past = {"rate": 0, "accel": 0}
        for at in sorted(jolts):
            if named:
                first = next(jolts[at][c][1] for c in RATES + ACCELS if c in jolts[at])
                self.frames[first] += 1
        past_any = np.zeros(len(times), dtype=bool)
        for panel, (columns, cap, _, _) in PANELS.items():
            limit = limits[panel]
            past_panel = np.zeros(len(times), dtype=bool)
            for c in columns:
                v = values[c]
                past = ~(np.abs(v) <= cap)
                past_panel |= past
                if named:
                    jolt = np.zeros(len(v), dtype=bool)
                    for at in jolts:
                        if c in jolts[at]:
                            jolt[at] = True
                            self.marks.append((panel, times[at], v[at], LABELS[c] + suffix,
                                               jolts[at][c][1], True))
                else:
                    jolt = past
                    for at in np.flatnonzero(past):
                        self.marks.append((panel, times[at], v[at], LABELS[c] + suffix, None,
                                           True))
                # Runs of records beyond the scale on one side; those holding no jolt are
                # marked, at their peak.
                out = (v > limit) | np.isnan(v)
                side = np.where(~(np.abs(v) <= limit), np.where(out, 1, -1), 0)
                edges = np.flatnonzero(np.diff(np.r_[0, side, 0]))
                for begin, end in zip(edges[:-1], edges[1:]):
                    if side[begin] == 0 or jolt[begin:end].any():
                        continue
                    run = v[begin:end]
                    nan = np.flatnonzero(np.isnan(run))
                    peak = begin + (nan[0] if len(nan) else int(np.argmax(np.abs(run))))
                    self.marks.append((panel, times[peak], v[peak], LABELS[c] + suffix,
                                       "clip", False))
            self.past[panel] = int(np.count_nonzero(past_panel))
            past_any |= past_panel
        self.jolt_frames = len(jolts) if named else int(np.count_nonzero(past_any))

    def title(self):
        def counted(n, one, many):
            return f"{n} {one if n == 1 else many}"
        if not self.named:
            return (f"{counted(self.jolt_frames, 'frame', 'frames')} past the caps: "
                    f"{self.past['rate']} with rates over 4000 deg/s, "
                    f"{self.past['accel']} with accelerations over 3 g")
        if not self.jolt_frames:
            return "jolts 0 frames"
        return (f"jolts {counted(self.jolt_frames, 'frame', 'frames')}: "
                f"{counted(self.frames['wrap'], 'angle wrap', 'angle wraps')}, "
                f"{counted(self.frames['gap'], 'after a gap', 'after gaps')}, "
                f"{counted(self.frames['jump'], 'jump', 'jumps')}")


def scales(runs_values):
    """The capped panels' scales: 1.25 times the 99.9th percentile of all the runs' values within
    the cap."""
    found = {}
    for panel, (columns, cap, _, _) in PANELS.items():
        inside = np.sort(np.concatenate([np.abs(v[c])[np.abs(v[c]) <= cap]
                                         for v in runs_values for c in columns]))
        found[panel] = max(inside[int(0.999 * (len(inside) - 1))] * 1.25, 1e-3)
    return found


def mark_lines(runs):
    """The lines of --marks: panel by panel, each panel's marks in the order of their times."""
    lines = []
    for panel, (_, cap, unit, digits) in PANELS.items():
        limit = runs[0].limit[panel]
        marks = sorted((m for run in runs for m in run.marks if m[0] == panel),
                       key=lambda m: (m[1], m[2] if not math.isnan(m[2]) else math.inf, m[3]))
        for _, t, v, name, rule, _ in marks:
            past = not abs(v) <= cap
            if rule == "clip":
                why = (f"past the cap of {cap:g} {unit}" if past else
                       f"beyond the panel's range {-limit:.{digits}f} to {limit:.{digits}f}")
            else:
                why = f"{'past' if past else 'within'} the cap of {cap:g} {unit}"
                if rule:
                    why = f"{PHRASES[rule]}, {why}"
            lines.append(f"{name} {v:.{digits}f} {unit} at t {t:.3f} s, {why}")
    return lines


def panel_labels(runs, panel):
    """The texts of a panel's labels: its five largest jolts (a value that is no number the
    largest, then by size, then by time), and one that counts the rest."""
    _, cap, unit, digits = PANELS[panel]
    jolts = sorted((m for n, run in enumerate(runs) for m in
                    [(*m, n) for m in run.marks if m[0] == panel and m[5]]),
                   key=lambda m: (not math.isnan(m[2]), -abs(m[2]) if not math.isnan(m[2]) else 0,
                                  m[1]))
    if len(jolts) <= 6:
        top, rest = jolts, []
    else:
        top, rest = jolts[:5], jolts[5:]
    value = lambda v: f"{v:.{digits}f} {unit}"  # noqa: E731
    texts = [f"{name} {value(v)}" + (f" ({rule})" if rule else "")
             for _, _, v, name, rule, _, _ in top]
    if rest:
        n = len(rest)
        rules = [m[4] for m in rest]
        words = {"wrap": ("angle wrap", "angle wraps"), "gap": ("after a gap", "after gaps"),
                 "jump": ("jump", "jumps")}
        inside = []
        if rules[0] is None:
            head = f"{n} more values past the caps"
        elif len(set(rules)) == 1:
            head = {"wrap": f"{n} more angle wraps", "gap": f"{n} more jolts after gaps",
                    "jump": f"{n} more jumps"}[rules[0]]
        else:
            head = f"{n} more jolts"
            inside.append(", ".join(f"{rules.count(r)} {words[r][rules.count(r) != 1]}"
                                    for r in ("wrap", "gap", "jump") if r in rules))
        of_b = sum(1 for m in rest if m[6] == 1)
        if 0 < of_b < n:
            inside.append(f"{n - of_b} in run A, {of_b} in run B")
        texts.append(head + (f" ({'; '.join(inside)})" if inside else "") +
                     f", the largest {value(rest[0][2])}")
    return texts


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return list(struct.unpack(">II", head[16:24]))


def check_layout(layout, png, runs, failures):
    """No two texts overlap; each label inside its panel; at most six labels to a panel, and those
    the largest jolts' and the rest's count; the title counts the jolt frames."""
    width, height = layout["figure"]
    if png_size(png) != [width, height]:
        failures.append(f"the PNG is {png_size(png)} pixels, the boxes are of {width} x {height}")
    texts = layout["texts"]
    for t in texts:
        x0, y0, x1, y1 = t["box"]
        if not (0 <= x0 < x1 <= width and 0 <= y0 < y1 <= height):
            failures.append(f"{t['kind']} {t['text'][:60]!r} at {t['box']} leaves the figure")
        if t["kind"] == "label":
            p = layout["panels"][t["panel"]]
            if not (p[0] <= x0 and x1 <= p[2] and p[1] <= y0 and y1 <= p[3]):
                failures.append(f"label {t['text']!r} at {t['box']} leaves its panel {p}")
    for i, a in enumerate(texts):
        for b in texts[i + 1:]:
            if a["box"][0] < b["box"][2] and b["box"][0] < a["box"][2] and \
                    a["box"][1] < b["box"][3] and b["box"][1] < a["box"][3]:
                failures.append(f"{a['text'][:60]!r} at {a['box']} overlaps {b['text'][:60]!r} "
                                f"at {b['box']}")
    for panel in PANELS:
        got = [t["text"] for t in texts if t["kind"] == "label" and t["panel"] == panel]
        if len(got) > MOST_LABELS:
            failures.append(f"{len(got)} labels in the {panel} panel")
        want = panel_labels(runs, panel)
        if sorted(got) != sorted(want):
            failures.append(f"the {panel} panel's labels\n    "
                            + "\n    ".join(got) + "\n  expected\n    " + "\n    ".join(want))
    title = next(t["text"] for t in texts if t["kind"] == "title")
    counts = [run.title() for run in runs]
    if len(runs) == 2:
        counts = [f"run A {counts[0]}", f"run B (dashed) {counts[1]}"]
    for want in counts:
        if want not in title:
            failures.append(f"the title {title!r} does not say {want!r}")


def check_case(plot, work, name):
    case = CASES[name]
    folder = os.path.join(work, name)
    rows, times, values, jolts, frames, clock = drive(case["records"], case["wraps"],
                                                      case["others"], seed=20)
    write_run(folder, rows, jolts, frames, clock, case["spikes"])
    drives = [(times, values, jolts, "")]
    argv = [plot, os.path.join(folder, "telemetry.csv"), os.path.join(folder, "drive.png"),
            "--marks", "--label-boxes", os.path.join(folder, "labels.json")]
    if "b" in case:
        b = os.path.join(folder, "compared")
        rows_b, times_b, values_b, jolts_b, frames_b, clock_b = drive(
            case["records"], *case["b"], seed=21)
        write_run(b, rows_b, jolts_b, frames_b, clock_b, case["spikes"])
        argv += ["--compare", os.path.join(b, "telemetry.csv")]
        drives.append((times_b, values_b, jolts_b, ", B"))
    limits = scales([v for _, v, _, _ in drives])
    runs = [Expected(t, v, j, case["spikes"] == "new", suffix, limits)
            for t, v, j, suffix in drives]
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        return [f"plot-drive.py exited {done.returncode}: {done.stderr}"]
    failures = []
    want = mark_lines(runs)
    got = done.stdout.splitlines()
    if got != want:
        missing = [line for line in want if line not in got][:10]
        extra = [line for line in got if line not in want][:10]
        failures.append(f"{len(got)} marks where a plot of every record gives {len(want)}; "
                        "missing\n    " + "\n    ".join(missing) + "\n  not expected\n    "
                        + "\n    ".join(extra))
    with open(os.path.join(folder, "labels.json"), encoding="utf-8") as f:
        check_layout(json.load(f), os.path.join(folder, "drive.png"), runs, failures)
    if not failures:
        labels = sum(1 for t in json.load(open(os.path.join(folder, "labels.json")))["texts"]
                     if t["kind"] == "label")
        print(f"check_plot: {name}: {len(got)} marks of {case['records']} records "
              f"({sum(r.jolt_frames for r in runs)} jolt frames), {labels} labels apart")
        # The long drives' records are not kept: a few hundred MB of the build tree.
        for run in [folder] + ([os.path.join(folder, "compared")] if "b" in case else []):
            os.remove(os.path.join(run, "telemetry.csv"))
    return failures


def main():
    plot, work = sys.argv[1], sys.argv[2]
    failed = False
    for name in sys.argv[3:]:
        for line in check_case(plot, work, name):
            print(f"check_plot: {name}: {line}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
