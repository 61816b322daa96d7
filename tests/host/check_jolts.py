#!/usr/bin/env python3
"""Small drives, each with the jolts it must have named and the settings --suggest must propose
for them, played by orrindale-host --suggest.

    check_jolts.py CASE WORK HOST PLUGIN

WORK is a folder of this case's own (emptied first); HOST the simulator's command, its parts
joined by '|' (the emulator first under Wine); PLUGIN the built plug-in, with the demo's settings
beside it (no shaping). The drive is written into WORK as a scenario CSV; the summary's jolts line,
spikes.csv's rows and rules, suggested.json's keys and the proof line are checked. Exits 1 with
one line per mismatch.
"""

import csv
import json
import math
import os
import re
import shutil
import subprocess
import sys

failures = []
COLUMNS = ["dt", "player_result", "engine_running", "velocity_result", "vel_x",
           "player_orientation_result", "player_yaw", "player_pitch", "player_roll"]


def fail(text):
    failures.append(text)


def wrapped(degrees):
    """An angle in [-180, 180), as a host reports a heading."""
    return (degrees + 180.0) % 360.0 - 180.0


def drive(frames, hz, yaw=lambda t: 0.0, pitch=lambda t: 0.0, roll=lambda t: 0.0,
          vel=lambda t: 2.0 * math.sin(t), rows=None):
    """The rows of a drive of frames frames at hz, the engine running, the player in the
    vehicle; rows: {frame: {column: value}} set over the rest."""
    out = []
    for k in range(frames):
        t = k / hz
        row = {"dt": repr(1.0 / hz), "player_result": "0", "engine_running": "1",
               "velocity_result": "0", "vel_x": repr(vel(t)), "player_orientation_result": "0",
               "player_yaw": repr(yaw(t)), "player_pitch": repr(pitch(t)),
               "player_roll": repr(roll(t))}
        row.update({c: str(v) for c, v in (rows or {}).get(k, {}).items()})
        out.append(row)
    return out


def wrap_at(hz):
    """A heading turning at 90 deg/s, wrapping once from 180 to -180 degrees (at 2 s)."""
    return {"rows": drive(int(3 * hz), hz, yaw=lambda t: wrapped(90.0 * t),
                          pitch=lambda t: 2.0 * math.sin(t)),
            "jolts": "1 frame: 1 angle wrap, 0 after gaps, 0 jumps",
            "spikes": [(str(int(2 * hz)), "yaw_rate_deg", "wrap")],
            "keys": {"unwrap_angles": True}}


def cases():
    found = {
        "wrap-10hz": wrap_at(10), "wrap-60hz": wrap_at(60), "wrap-1000hz": wrap_at(1000),
        # The first frame takes its differences against the zeros of start-up (6000 deg/s, 600
        # m/s^2, past the caps); the frame back in the vehicle after a reset against those of
        # the reset (1600 deg/s: within the caps, and far past the drive's 40 deg/s).
        "start-up-and-reset": {
            "rows": drive(200, 60, yaw=lambda t: 100.0 - 40.0 * t, vel=lambda t: 10.0,
                          rows={k: {"player_result": 1} for k in range(100, 110)}),
            "jolts": "2 frames: 0 angle wraps, 2 after gaps, 0 jumps",
            "spikes": [("0", "yaw_rate_deg", "gap"), ("0", "accel1", "gap"),
                       ("110", "yaw_rate_deg", "gap"), ("110", "accel1", "gap")],
            "keys": {"settle_after_gaps": True}},
        # The orientation query fails at frame 50: frame 51 takes its rates against zeros, a gap
        # for the rates alone, which its acceleration is not.
        "failed-orientation": {
            "rows": drive(120, 60, yaw=lambda t: 10.0 * t,
                          rows={50: {"player_orientation_result": 1}}),
            "jolts": "1 frame: 0 angle wraps, 1 after gaps, 0 jumps",
            "spikes": [("51", "yaw_rate_deg", "gap")],
            "keys": {"settle_after_gaps": True}},
        # Pitch and roll jump together in one frame (4800 and 4200 deg/s): one frame, both named;
        # the rates' limit is the first step past 1.5 times the drive's 30 deg/s.
        "two-channels": {
            "rows": drive(120, 60, yaw=lambda t: 30.0 * t,
                          pitch=lambda t: 80.0 if t >= 1.0 else 0.0,
                          roll=lambda t: 70.0 if t >= 1.0 else 0.0),
            "jolts": "1 frame: 0 angle wraps, 0 after gaps, 1 jump",
            "spikes": [("60", "pitch_rate_deg", "jump"), ("60", "roll_rate_deg", "jump")],
            "example": ["pitch_rate 4800 deg/s, a jump", "roll_rate 4200 deg/s, a jump"],
            "keys": {"rate_limit": 50}},
        # A heading that turns exactly half a turn in one frame is no wrap (a wrap is more than
        # half a turn): past the caps, a jump.
        "half-turn": {
            "rows": drive(120, 60, yaw=lambda t: 180.0 if t >= 1.0 else 0.0),
            "jolts": "1 frame: 0 angle wraps, 0 after gaps, 1 jump",
            "spikes": [("60", "yaw_rate_deg", "jump")],
            "keys": {"rate_limit": 1}},
        # A velocity that is no number: its frame and the next send no acceleration that is a
        # number, jumps; the limit is the first step past 1.5 times the drive's 0.2 g.
        "not-a-number": {
            "rows": drive(120, 60, rows={40: {"vel_x": "nan"}}),
            "jolts": "2 frames: 0 angle wraps, 0 after gaps, 2 jumps",
            "spikes": [("40", "accel1", "jump"), ("41", "accel1", "jump")],
            "keys": {"acceleration_limit": 0.5}},
        # Real pitch rates up to 1500 deg/s and a roll jump of 4500: the first step past 1.5
        # times them, 5000, is not below the jump, so the limit is the largest step between.
        "step-below-the-jump": {
            "rows": drive(240, 60, pitch=lambda t: 60.0 * math.sin(25.0 * t),
                          roll=lambda t: 75.0 if 2.0 <= t < 2.01 else 0.0),
            "jolts": "2 frames: 0 angle wraps, 0 after gaps, 2 jumps",
            "spikes": [("120", "roll_rate_deg", "jump"), ("121", "roll_rate_deg", "jump")],
            "keys": {"rate_limit": 2000}},
        # Real pitch rates past the caps: every value past them is a jump, and no limit lies
        # between the drive's real rates within the caps and its smallest jump.
        "real-motion-past-the-caps": {
            "rows": drive(240, 60, pitch=lambda t: 85.0 * math.sin(51.25 * t)),
            "jolts": None,
            "keys": None,
            "summary": [r"^  no rate_limit     for \d+ frames whose rates jump; the drive's other "
                        r"rates reach \d+ deg/s, its smallest jump \d+ deg/s: no limit lies "
                        r"between the two, and one below them would hold real motion$",
                        r"^  suggestion        none: no key removes the jolts"]},
        # The demo drive: its two wraps and two jolts after gaps, removed by unwrapping and
        # settling; run B differs in those frames and in the second engine start, whose small
        # first differences settle to 0.
        "demo": {
            "scenario": "builtin:drive",
            "jolts": "4 frames: 2 angle wraps, 2 after gaps, 0 jumps",
            "spikes": [("90", "yaw_rate_deg", "gap"), ("2394", "yaw_rate_deg", "wrap"),
                       ("3360", "yaw_rate_deg", "gap"), ("3510", "yaw_rate_deg", "wrap")],
            "keys": {"unwrap_angles": True, "settle_after_gaps": True},
            "differ": ["90", "2394", "2700", "3360", "3510"]},
        "no-jolt": {
            "rows": drive(120, 60, yaw=lambda t: 20.0 * t, pitch=lambda t: math.sin(t)),
            "jolts": "0 frames", "spikes": [], "keys": None,
            "summary": [r"^  suggestion        none: the drive has no jolt"]},
    }
    return found


def main():
    case, work, host, plugin = sys.argv[1:5]
    host = host.split("|")
    c = cases()[case]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    scenario = c.get("scenario", os.path.join(work, "drive.csv"))
    if "rows" in c:
        with open(scenario, "w", newline="") as f:
            writer = csv.DictWriter(f, COLUMNS)
            writer.writeheader()
            writer.writerows(c["rows"])
    out = os.path.join(work, "out")
    run = subprocess.run(host + ["--quiet", "--suggest", "--scenario", scenario, "--out", out,
                                 plugin], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"exit status {run.returncode}: {run.stderr}")
    with open(os.path.join(out, "summary.txt")) as f:
        summary = f.read()
    jolts = re.search(r"^  jolts  (.*)$", summary, re.M)
    if jolts is None:
        fail(f"no jolts line:\n{summary}")
    elif c["jolts"] is not None and jolts.group(1) != c["jolts"]:
        fail(f"jolts {jolts.group(1)!r}, expected {c['jolts']!r}")
    with open(os.path.join(out, "spikes.csv"), newline="") as f:
        spikes = [(r["frame"], r["column"], r["rule"]) for r in csv.DictReader(f)]
    if "spikes" in c and spikes != c["spikes"]:
        fail(f"spikes.csv lists {spikes}, expected {c['spikes']}")
    for piece in c.get("example", []):
        if piece not in summary:
            fail(f"the summary does not name {piece!r}:\n{summary}")
    for pattern in c.get("summary", []):
        if not re.search(pattern, summary, re.M):
            fail(f"the summary has no line {pattern!r}:\n{summary}")
    suggested = os.path.join(out, "suggested.json")
    if c["keys"] is None:
        for path in (suggested, os.path.join(out, "compared")):
            if os.path.exists(path):
                fail(f"{path} was written, where nothing is suggested")
        return
    # The plug-in's settings, with the keys its jolts call for and no other change.
    with open(os.path.join(os.path.dirname(plugin), "settings.json")) as f:
        before = json.loads("\n".join(l for l in f.read().splitlines() if not l.strip().startswith("//")))
    with open(suggested) as f:
        after = json.load(f)
    want = json.loads(json.dumps(before))
    want["Karvoss"].update(c["keys"])
    if after != want:
        fail(f"suggested.json holds {after}, expected {want}")
    for key, value in c["keys"].items():
        if not re.search(rf'^  suggested         "{key}": {json.dumps(value)}, for ', summary, re.M):
            fail(f"the summary does not suggest {key}:\n{summary}")
    if "  suggestion proved  run B: 0 jolts; 0 frames differ outside jolt and gap frames\n" \
            not in summary:
        fail(f"the suggestion is not proved:\n{summary}")
    if "differ" in c:
        def records(path):
            with open(path, newline="") as f:
                return {r["frame"]: [v for k, v in r.items() if k not in ("frame", "time")]
                        for r in csv.DictReader(f)}
        a = records(os.path.join(out, "telemetry.csv"))
        b = records(os.path.join(out, "compared", "telemetry.csv"))
        differ = sorted((k for k in set(a) | set(b) if a.get(k) != b.get(k)), key=int)
        if differ != c["differ"]:
            fail(f"run B differs from run A in frames {differ}, expected {c['differ']}")


if __name__ == "__main__":
    main()
    for line in failures:
        print(line)
    print(f"{sys.argv[1]}: {'FAILED' if failures else 'ok'}")
    sys.exit(1 if failures else 0)
