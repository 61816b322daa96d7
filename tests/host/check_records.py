#!/usr/bin/env python3
"""Checks what orrindale-host recorded against the records the plug-in must send.

    check_records.py CASE OUT_DIR

CASE is one of the runs registered in CMakeLists.txt: records-all, records-none (records.csv
with every optional group of the record on, or off), sine-roll, drive, hostile, spike-causes.
Exits 1 with one line per mismatch.
"""

import csv
import math
import struct
import sys


def f32(x):
    """x rounded to single precision, as the plug-in's float arithmetic leaves it."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


# The angle factor: pi/180 rounded to single precision, applied in double precision.
K = f32(math.pi / 180.0)
D = f32(0.016666668)  # the frame time of records.csv's ordinary frames
T0 = f32(1.2345)  # ... and of its first frame

NUMERIC = ["rpm", "yaw", "pitch", "roll", "yaw_rate", "pitch_rate", "roll_rate", "yaw_deg",
           "pitch_deg", "roll_deg", "yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg", "accel1",
           "accel2", "accel3", "vel1", "vel2", "vel3", "surface1", "surface2", "pos_x", "pos_y",
           "pos_z", "elapsed_ms"]

failures = []


def fail(text):
    failures.append(text)


def read_csv(path):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        return reader.fieldnames, list(reader)


def radians(degrees):
    return f32(degrees * K)


def ms(seconds):
    return math.trunc(f32(seconds * 1000.0))


def elapsed(*frame_times):
    """The plug-in's running sum of frame times, in single precision."""
    total = f32(0.0)
    for t in frame_times:
        total = f32(t + total)
    return total


def expect_row(row, frame, expected):
    for column, want in expected.items():
        got = row[column]
        if isinstance(want, str):
            ok = got == want
        else:
            ok = float(got) == want
        if not ok:
            fail(f"frame {frame}: {column} is {got}, expected {want!r}")


def idle(frame):
    return {"state": "1", "mask": "0x0002", **{c: 0.0 for c in NUMERIC}}


def running(frame, yaw, pitch, roll, rates, rpm, accel, vel, surface, elapsed_ms, groups):
    """A running record; accel and vel in the sample's order X, Y, Z, sent as X, Z, Y."""
    row = {
        "state": "0", "mask": "0x6036", "rpm": float(rpm),
        "yaw": radians(yaw), "pitch": radians(pitch), "roll": radians(roll),
        "yaw_rate": radians(rates[0]), "pitch_rate": radians(rates[1]),
        "roll_rate": radians(rates[2]),
        "pos_x": 10.5, "pos_y": -20.25, "pos_z": 3.125,
        "elapsed_ms": float(elapsed_ms),
    }
    order = [0, 2, 1]
    for i in range(3):
        row[f"accel{i + 1}"] = f32(accel[order[i]]) if groups else 0.0
        row[f"vel{i + 1}"] = f32(vel[order[i]]) if groups else 0.0
    row["surface1"] = row["surface2"] = float(surface if groups else 0)
    return row


def records_case(out, groups):
    fields, rows = read_csv(f"{out}/telemetry.csv")
    want_fields = ["frame", "time", "state", "mask", "rpm", "yaw", "pitch", "roll", "yaw_rate",
                   "pitch_rate", "roll_rate", "yaw_deg", "pitch_deg", "roll_deg", "yaw_rate_deg",
                   "pitch_rate_deg", "roll_rate_deg", "accel1", "accel2", "accel3", "vel1",
                   "vel2", "vel3", "surface1", "surface2", "pos_x", "pos_y", "pos_z",
                   "elapsed_ms"]
    if fields != want_fields:
        fail(f"header is {fields}")
        return
    if len(rows) != 13:
        fail(f"{len(rows)} records for 13 frames")
        return

    # The sample's values in the order the frames leave them.
    v = (1.0, 2.0, 3.0)
    e3 = elapsed(T0, D, 0.0, D)          # frames 0 to 3 ran the engine; 2 with time 0
    e5 = elapsed(T0, D, 0.0, D, D)       # frame 4 had it off, so elapsed stood still
    e7 = elapsed(T0, D, 0.0, D, D, D, D)
    expected = {
        0: running(0, 27, -4.5, 10, (27 / T0, -4.5 / T0, 10 / T0), 799,
                   tuple(f32(f32(c) / T0) for c in v), v, 4, ms(T0), groups),
        1: idle(1),
        2: idle(2),
        3: running(3, 27, -4.5, 10, (0, 0, 0), 2500, (0, 0, 0), v, 0, ms(e3), groups),
        4: idle(4),
        5: running(5, 30, -4.5, 10, ((30 - 27) / D, 0, 0), 900, (0, 0, 0), v, 3, ms(e5),
                   groups),
        6: running(6, 30, -4.5, 10, (0, 0, 0), 900, (0, 0, 0), v, 3,
                   ms(elapsed(T0, D, 0.0, D, D, D)), groups),
        7: running(7, 30, -4.5, 10, (0, 0, 0), 900, (0, 0, 0), v, 1, ms(e7), groups),
        8: idle(8),
        # After the reset every difference is taken against zero, the elapsed time restarts.
        9: running(9, -150, -4.5, 10, (-150 / D, -4.5 / D, 10 / D), 900,
                   tuple(f32(f32(c) / D) for c in v), v, 2, ms(elapsed(D)), groups),
        10: running(10, -150, -4.5, 10, (0, 0, 0), 900, (0, 0, 0), v, 2, ms(elapsed(D, D)),
                    groups),
        11: running(11, -150, -4.5, 10, (0, 0, 0), 900, (f32(1.0 / D), 0, 0), (2, 2, 3), 2,
                    ms(elapsed(D, D, D)), groups),
        # A failed orientation query for the player sends zeros for all six angle values.
        12: running(12, 0, 0, 0, (0, 0, 0), 900, (0, 0, 0), (2, 2, 3), 2,
                    ms(elapsed(D, D, D, D)), groups),
    }
    for frame, row in enumerate(rows):
        expect_row(row, frame, {"frame": str(frame), **expected[frame]})

    # The texts themselves: the exact single-precision values, and the truncations.
    expect_row(rows[0], 0, {"yaw": "0.4712388813495636", "elapsed_ms": "1234", "rpm": "799"})
    expect_row(rows[0], 0, {"time": "1.234500"})
    expect_row(rows[3], 3, {"time": f"{T0 + D + 0.0 + D:.6f}"})
    if abs(float(rows[0]["yaw_deg"]) - 27.0) > 1e-5:
        fail(f"frame 0: yaw_deg {rows[0]['yaw_deg']} is not 27 degrees")

    with open(f"{out}/library-journal.txt") as f:
        calls = [line.rstrip("\n").split("\t") for line in f]
    entries = [c[1] for c in calls if c[1].startswith("TiltruneMI_")]
    want = (["TiltruneMI_Create", "TiltruneMI_SetAppID", "TiltruneMI_ActivateProfile",
             "TiltruneMI_BeginMotionControl"] + ["TiltruneMI_SendTelemetry"] * 13 +
            ["TiltruneMI_EndMotionControl", "TiltruneMI_Delete"])
    if entries != want:
        fail(f"library calls {entries}")
    profile = [c for c in calls if c[1] == "TiltruneMI_ActivateProfile"]
    if not profile or profile[0][2] != 'instance=ok "Default"':
        fail(f"ActivateProfile journalled as {profile}")
    sends = [c[0] for c in calls if c[1] == "TiltruneMI_SendTelemetry"]
    if sends[:2] != ["frame 0 1.234500", "frame 1 1.251167"]:
        fail(f"the first sends are journalled at {sends[:2]}")
    if any(c[1] == "PROBLEM" for c in calls):
        fail("the recorder found a record that breaks its layout")

    with open(f"{out}/summary.txt") as f:
        summary = f.read()
    for text in ["13 frames", "records sent      13 (running 9, idle 4)",
                 "library calls     19: Create 1, SetAppID 1, ActivateProfile 1, "
                 "BeginMotionControl 1, SendTelemetry 13, EndMotionControl 1, Delete 1",
                 "host problems     0", "record problems   0",
                 "rates over 4000 deg/s      1 frame\n      frame 9 (t "]:
        if text not in summary:
            fail(f"summary lacks {text!r}:\n{summary}")
    accelerations = ("accelerations over 3 g     2 frames\n      frame 9 (t " if groups
                     else "accelerations over 3 g     0 frames")
    if accelerations not in summary:
        fail(f"summary lacks {accelerations!r}:\n{summary}")

    with open(f"{out}/host.log") as f:
        log = f.read()
    for text in ["Orrindale  INFO     Component start...",
                 "Orrindale  INFO     Karvoss platform integration enabled.",
                 "Orrindale  INFO     Component closed.", "ReleaseAPI LogAPI: released"]:
        if text not in log:
            fail(f"host.log lacks {text!r}")
    if "PROBLEM" in log:
        fail("host.log reports problems")


def sine_roll_case(out):
    """builtin:sine-roll: the roll follows 8 degrees of sine with a 5 s period, alone."""
    _, rows = read_csv(f"{out}/telemetry.csv")
    if len(rows) != 600:
        fail(f"{len(rows)} records for 600 frames")
    for row in rows:
        t = float(row["time"])
        if row["state"] != "0":
            fail(f"frame {row['frame']} is idle")
            break
        want = 8.0 * math.sin(2 * math.pi * t / 5.0)
        if abs(float(row["roll_deg"]) - want) > 0.01:
            fail(f"frame {row['frame']}: roll {row['roll_deg']} deg, expected {want:.3f}")
            break
        for column in ["yaw", "pitch", "accel1", "accel2", "accel3", "vel1", "vel2", "vel3"]:
            if float(row[column]) != 0.0:
                fail(f"frame {row['frame']}: {column} is {row[column]}")
                return


def drive_case(out):
    """builtin:drive: everything a drive goes through shows in what was sent."""
    _, rows = read_csv(f"{out}/telemetry.csv")
    run = [r for r in rows if r["state"] == "0"]
    if not run or len(run) == len(rows):
        fail("the drive should send both running and idle records")
        return
    surfaces = {r["surface1"] for r in run}
    if surfaces != {"0", "1", "2", "3", "4"}:
        fail(f"surface classes sent while running: {sorted(surfaces)}")
    if max(float(r["rpm"]) for r in run) < 3000 or min(float(r["rpm"]) for r in run) > 800:
        fail("the engine speed does not range from idle to high revolutions")
    for column, low, high in [("pitch_deg", -1.0, 1.0), ("roll_deg", -1.0, 1.0),
                              ("accel1", -2.0, 2.0), ("accel3", -2.0, 2.0),
                              ("accel2", -3.0, 3.0)]:
        values = [float(r[column]) for r in run]
        if min(values) > low or max(values) < high:
            fail(f"{column} stays within [{min(values):.2f}, {max(values):.2f}]")
    # Heading wraps from +180 to -180 in a turn: the spike the summary must name.
    with open(f"{out}/summary.txt") as f:
        summary = f.read()
    if "rates over 4000 deg/s      0 frames" in summary or "yaw_rate -2" not in summary:
        fail(f"the summary names no yaw wrap:\n{summary}")
    if "host problems     0" not in summary:
        fail(f"host problems:\n{summary}")


def hostile_case(out):
    """hostile.csv: what a failing host writes anyway never reaches the record."""
    _, rows = read_csv(f"{out}/telemetry.csv")
    if len(rows) != 18:
        fail(f"{len(rows)} records for 18 frames")
        return
    # 5: the engine query failed, though it wrote "running".
    expect_row(rows[5], 5, idle(5))
    # 6: rpm, velocity and conversion failed, though each wrote a value: rpm and the world
    # position are zero, the acceleration too, and the velocity is the last one had (frame 4's).
    expect_row(rows[6], 6, {"state": "0", "rpm": 0.0, "accel1": 0.0, "accel2": 0.0,
                            "accel3": 0.0, "vel1": 3.0, "vel2": -0.25, "vel3": 0.5,
                            "pos_x": 0.0, "pos_y": 0.0, "pos_z": 0.0})
    # 7, 8: no vehicle, no player, whatever identifier was written.
    expect_row(rows[7], 7, idle(7))
    expect_row(rows[8], 8, idle(8))
    with open(f"{out}/summary.txt") as f:
        summary = f.read()
    # Three mission starts before frames, two after the last one.
    for text in ["host problems     0", "SetAppID 5, ActivateProfile 5, BeginMotionControl 5"]:
        if text not in summary:
            fail(f"summary lacks {text!r}:\n{summary}")


# spike-causes.csv: each value past its limit, with its cause and the key that would remove it.
GAP_START, GAP_PLAYER = "a gap (the first frame after start-up)", \
    "a gap (no player in a vehicle the frame before)"
GAP_ENGINE, GAP_ORIENTATION = "a gap (the engine off the frame before)", \
    "a gap (the orientation query failed the frame before)"
GAP_VELOCITY = "a gap (the velocity query failed the frame before)"
SETTLE, UNWRAP = '"settle_after_gaps": true', '"unwrap_angles": true'
SPIKE_CAUSES = [
    ("0", "yaw_rate_deg", GAP_START, SETTLE),
    ("3", "yaw_rate_deg", "an angle wrap (yaw by -358.0 deg in one frame)", UNWRAP),
    ("7", "pitch_rate_deg", "an angle wrap (pitch by -358.0 deg in one frame)", UNWRAP),
    ("11", "roll_rate_deg", "an angle wrap (roll by -358.0 deg in one frame)", UNWRAP),
    ("13", "yaw_rate_deg", GAP_PLAYER, SETTLE),
    ("13", "pitch_rate_deg", GAP_PLAYER, SETTLE),
    ("13", "roll_rate_deg", GAP_PLAYER, SETTLE),
    ("16", "yaw_rate_deg", GAP_ENGINE, SETTLE),
    ("18", "yaw_rate_deg", GAP_ORIENTATION, SETTLE),
    ("18", "pitch_rate_deg", GAP_ORIENTATION, SETTLE),
    ("18", "roll_rate_deg", GAP_ORIENTATION, SETTLE),
    ("20", "yaw_rate_deg", "a jump", '"rate_limit"'),
    ("21", "accel1", "a jump", '"acceleration_limit"'),
    ("23", "accel1", GAP_VELOCITY, SETTLE),
    ("26", "accel1", "a jump", '"acceleration_limit"'),
    ("28", "pitch_rate_deg", GAP_PLAYER, SETTLE),
    ("28", "roll_rate_deg", GAP_PLAYER, SETTLE),
    ("28", "accel1", GAP_PLAYER, SETTLE),
]


def spike_causes_case(out):
    """spike-causes.csv: a cause of each kind, told from the host's answers."""
    _, rows = read_csv(f"{out}/spikes.csv")
    found = [(r["frame"], r["column"], r["cause"], r["key"]) for r in rows]
    if found != SPIKE_CAUSES:
        fail("spikes.csv holds\n  " + "\n  ".join(map(str, found)))
    _, records = read_csv(f"{out}/telemetry.csv")
    sent = {(r["frame"], c): r[c] for r in records for c in r}
    for r in rows:
        if sent.get((r["frame"], r["column"])) != r["value"]:
            fail(f"spikes.csv: frame {r['frame']} {r['column']} is {r['value']}, "
                 f"sent {sent.get((r['frame'], r['column']))}")
    with open(f"{out}/summary.txt") as f:
        summary = f.read()
    for text in ["  rates over 4000 deg/s      9 frames\n"
                 "      frame 0 (t 0.016667 s): yaw_rate 6000 deg/s, " + GAP_START + ": " + SETTLE
                 + "\n      frame 3 (t 0.066667 s): yaw_rate -21480 deg/s, an angle wrap (yaw by "
                 "-358.0 deg in one frame): " + UNWRAP + "\n",
                 "      ... and 4 more\n  accelerations over 3 g     4 frames\n"
                 "      frame 21 (t 0.366667 s): accel1 (X) 60.0 m/s^2, 6.1 g, a jump: "
                 '"acceleration_limit"\n',
                 "frame 28 (t 0.466667 s): accel1 (X) 180.0 m/s^2, 18.4 g, " + GAP_PLAYER + ": "
                 + SETTLE + "\n"]:
        if text not in summary:
            fail(f"summary lacks {text!r}:\n{summary}")


def main():
    case, out = sys.argv[1], sys.argv[2]
    cases = {
        "records-all": lambda: records_case(out, True),
        "records-none": lambda: records_case(out, False),
        "sine-roll": lambda: sine_roll_case(out),
        "drive": lambda: drive_case(out),
        "hostile": lambda: hostile_case(out),
        "spike-causes": lambda: spike_causes_case(out),
    }
    cases[case]()
    for text in failures:
        print(text)
    print(f"{case}: {'FAILED' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
