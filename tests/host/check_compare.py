#!/usr/bin/env python3
"""Runs orrindale-host with --compare or --settings and checks what it left.

    check_compare.py CASE WORK HOST PLUGIN [ARGS...]

WORK is a folder of this case's own (emptied first); HOST the simulator's command, its parts
joined by '|' (the emulator first under Wine); PLUGIN the built plug-in, with settings.json
beside it. The cases:

  drive SHAPED        the built-in drive, run B with SHAPED ("unwrap_angles" and
                      "settle_after_gaps"): three frames over 4000 deg/s in run A, none in run B,
                      the table's counts as the two telemetry.csv files give them; a run without
                      --compare then removes the stale compared/
  capture CAPTURE FILE  a capture: run A replayed as without --compare, run B with FILE
  run-b-fails         a missing FILE and one that is not JSON: exit status 2 before anything
                      is written; run B failing as it plays: run A complete, its summary
                      saying why run B failed
  settings FILE       --settings FILE, with capture on: the plug-in is given DIR/component with
                      FILE as its settings.json, never its own folder; the log, the summary and
                      the capture are there
  spike-keys SCENARIO SHAPED LIMITED
                      each key that spikes.csv names removes its spike: run B with SHAPED keeps
                      only the jumps, run B with LIMITED (all four keys) none
  held SCENARIO BASE LIMITED
                      run A with BASE, run B with LIMITED (BASE's keys and tight limits): the
                      frames each channel's limit held in run B are those the runs differ in

Exits 1 with one line per mismatch.
"""

import csv
import glob
import json
import os
import re
import shutil
import subprocess
import sys

failures = []
CHANNELS = ["yaw rate deg/s", "pitch rate deg/s", "roll rate deg/s", "accel1 X m/s^2",
            "accel2 Z m/s^2", "accel3 Y m/s^2"]
COLUMNS = ["yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg", "accel1", "accel2", "accel3"]
RESULTS = ["host.log", "telemetry.csv", "library-journal.txt", "summary.txt", "spikes.csv"]


def fail(text):
    failures.append(text)


def play(host, args, status=0):
    run = subprocess.run(host + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    if run.returncode != status:
        fail(f"{' '.join(args)} exited with {run.returncode}, not {status}: {run.stderr}")
    return run


def read(path):
    try:
        with open(path, newline="") as f:
            return f.read()
    except OSError:
        fail(f"no {path}")
        return ""


def rows(path):
    return list(csv.DictReader(read(path).splitlines()))


def table(summary):
    """The side-by-side table of a summary: {channel: [largest A, largest B, past caps A,
    past caps B, held by limit A, held by limit B, frames differ]}, and the frames whose records
    differ, of how many."""
    found = {}
    for line in summary.splitlines():
        cells = [c.strip() for c in line.split(" | ")]
        if len(cells) == 8 and cells[0] in CHANNELS:
            found[cells[0]] = cells[1:]
    m = re.search(r"^  records differ    (\d+) frames? of (\d+)$", summary, re.M)
    return found, (int(m.group(1)), int(m.group(2))) if m else None


def results_in(folder):
    return sorted(n for n in RESULTS if os.path.exists(os.path.join(folder, n)))


def recount(out):
    """What the table must say, from the two runs' records: per channel the frames in which the
    runs sent it differently, and the frames whose records differ."""
    a = {r["frame"]: r for r in rows(os.path.join(out, "telemetry.csv"))}
    b = {r["frame"]: r for r in rows(os.path.join(out, "compared", "telemetry.csv"))}
    frames = set(a) | set(b)
    per_channel = {c: 0 for c in COLUMNS}
    differ = []
    for frame in frames:
        ra, rb = a.get(frame), b.get(frame)
        if ra is None or rb is None:
            differ.append(frame)
            for c in COLUMNS:
                per_channel[c] += 1
            continue
        if any(ra[k] != rb[k] for k in ra if k not in ("frame", "time")):
            differ.append(frame)
        for c in COLUMNS:
            per_channel[c] += ra[c] != rb[c]
    return per_channel, sorted(differ, key=int), len(frames)


def drive(work, host, plugin, shaped):
    out = os.path.join(work, "out")
    play(host, ["--quiet", "--compare", shaped, "--out", out, plugin])
    summary = read(os.path.join(out, "summary.txt"))
    found, records = table(summary)
    if set(found) != set(CHANNELS):
        fail(f"the summary's table lists {sorted(found)}:\n{summary}")
        return
    yaw = found["yaw rate deg/s"]
    if yaw[2:4] != ["3", "0"]:
        fail(f"yaw rate past the caps: run A {yaw[2]}, run B {yaw[3]}; expected 3 and 0")
    for channel in CHANNELS[1:]:
        if found[channel][2:4] != ["0", "0"]:
            fail(f"{channel} past the caps: {found[channel][2:4]}")
    for channel in CHANNELS:
        if found[channel][4:6] != ["0", "0"]:
            fail(f"{channel} held by a limit, where neither run has one: {found[channel][4:6]}")
    if "  rates over 4000 deg/s      3 frames\n" not in summary:
        fail(f"run A's summary does not name three frames over 4000 deg/s:\n{summary}")
    b_summary = read(os.path.join(out, "compared", "summary.txt"))
    if "  rates over 4000 deg/s      0 frames\n" not in b_summary:
        fail(f"run B's summary names frames over 4000 deg/s:\n{b_summary}")
    per_channel, differ, frames = recount(out)
    if records != (len(differ), frames):
        fail(f"the table says {records} frames differ of all; the records give "
             f"{len(differ)} of {frames}")
    for channel, column in zip(CHANNELS, COLUMNS):
        if found[channel][6] != str(per_channel[column]):
            fail(f"{channel}: the table says {found[channel][6]} frames differ, the records "
                 f"{per_channel[column]}")
    # The wraps and the first frame back in the vehicle are among them.
    for frame in ("2394", "3360", "3510"):
        if frame not in differ:
            fail(f"frame {frame} sent the same record in both runs")
    if not re.search(r"^  run B             [^\n]*shaped\.json, given to the plug-in as [^\n]*"
                     r"compared[/\\]component[/\\]settings\.json$", summary, re.M):
        fail(f"the summary does not name run B's settings:\n{summary}")
    if results_in(os.path.join(out, "compared")) != sorted(RESULTS):
        fail(f"compared/ holds {results_in(os.path.join(out, 'compared'))}")

    # A later run without --compare removes run B's files, and the folder they were in.
    play(host, ["--quiet", "--frames", "30", "--out", out, plugin])
    if os.path.exists(os.path.join(out, "compared")):
        fail(f"a run without --compare left compared/: {os.listdir(os.path.join(out, 'compared'))}")
    if "Compared with run B" in read(os.path.join(out, "summary.txt")):
        fail("a run without --compare has a table")


def capture(work, host, plugin, scenario, file):
    out = os.path.join(work, "out")
    play(host, ["--quiet", "--compare", file, "--scenario", scenario, "--out", out, plugin])
    summary = read(os.path.join(out, "summary.txt"))
    if not re.search(r"^  records as captured: (\d+) of \1$", summary, re.M):
        fail(f"run A is not the replay as without --compare:\n{summary}")
    b_summary = read(os.path.join(out, "compared", "summary.txt"))
    if "records as captured" in b_summary or "not those of the capture" in b_summary:
        fail(f"run B's records are held against the capture's:\n{b_summary}")
    if "  capture           Orrindale" not in b_summary:
        fail(f"run B's summary does not say what it played:\n{b_summary}")
    found, records = table(summary)
    if set(found) != set(CHANNELS) or records is None:
        fail(f"no table in the summary:\n{summary}")


def run_b_fails(work, host, plugin):
    broken = os.path.join(work, "broken.json")
    os.makedirs(work, exist_ok=True)
    with open(broken, "w") as f:
        f.write('{ "Karvoss": { "enabled": true, ')
    missing = os.path.join(work, "missing.json")
    # A FILE that cannot be used is bad input, refused before anything plays or is written.
    for name, file, why in [("missing", missing, "cannot read [^\n]*missing\\.json"),
                            ("not JSON", broken, "[^\n]*broken\\.json: not JSON: ")]:
        out = os.path.join(work, "out-" + name.replace(" ", "-"))
        run = play(host, ["--quiet", "--compare", file, "--frames", "60", "--out", out, plugin],
                   status=2)
        if not re.search(r"^orrindale-host: --compare: " + why, run.stderr, re.M):
            fail(f"{name}: standard error does not say why FILE is refused: {run.stderr}")
        if os.path.exists(out):
            fail(f"{name}: the output folder was made: {os.listdir(out)}")
    # Run B failing as it plays (a file of the user's where its folder would go): run A's results
    # complete, its summary saying why run B failed, the user's file as it was.
    good = os.path.join(work, "good.json")
    with open(good, "w") as f:
        f.write('{ "Karvoss": { "enabled": true, "unwrap_angles": true } }\n')
    out = os.path.join(work, "out-blocked")
    os.makedirs(out)
    with open(os.path.join(out, "compared"), "w") as f:
        f.write("a file of the user's\n")
    run = play(host, ["--quiet", "--compare", good, "--frames", "60", "--out", out, plugin],
               status=1)
    if not re.search(r"^orrindale-host: run B: cannot create [^\n]*compared", run.stderr, re.M):
        fail(f"blocked: standard error does not say why run B failed: {run.stderr}")
    if results_in(out) != sorted(RESULTS):
        fail(f"blocked: run A left {results_in(out)}")
    summary = read(os.path.join(out, "summary.txt"))
    if "records sent      60 (running " not in summary:
        fail(f"blocked: run A's summary is not whole:\n{summary}")
    if not re.search(r"^  run B failed      cannot create [^\n]*\(exit status 1\)$", summary, re.M):
        fail(f"blocked: run A's summary does not say why run B failed:\n{summary}")
    if " | " in summary:
        fail(f"blocked: a table without run B:\n{summary}")
    if read(os.path.join(out, "compared")) != "a file of the user's\n":
        fail("blocked: the user's file named compared was changed")


def settings(work, host, plugin, file):
    # The file as a user keeps it, with capture on in a folder relative to the component's.
    with open(file) as f:
        document = json.loads("\n".join(l for l in f.read().splitlines() if not l.startswith("//")))
    document["Karvoss"]["capture"] = "captures"
    os.makedirs(work, exist_ok=True)
    named = os.path.join(work, "my settings.json")
    with open(named, "w") as f:
        json.dump(document, f)
    plugin_folder = os.path.dirname(plugin)
    before = sorted(os.listdir(plugin_folder))
    out = os.path.join(work, "out")
    play(host, ["--quiet", "--settings", named, "--frames", "60", "--out", out, plugin])
    component = r"[^\n]*out[/\\]component"
    log = read(os.path.join(out, "host.log"))
    # Handed in the work folder, where the run writes until it commits.
    handed = r"[^\n]*out[/\\]\.orrindale-work[/\\]new[/\\]component"
    if not re.search(r"host +SetComponentPath " + handed + r"[/\\] answered 0$", log, re.M):
        fail(f"the plug-in was not given its own folder:\n{log}")
    said = r"[^\n]*my settings\.json, given to the plug-in as " + component + \
        r"[/\\]settings\.json$"
    if not re.search(r"host +settings " + said, log, re.M):
        fail(f"host.log does not name the settings:\n{log}")
    summary = read(os.path.join(out, "summary.txt"))
    if not re.search(r"^  settings file     " + said, summary, re.M):
        fail(f"the summary does not name the settings:\n{summary}")
    if "records sent      60 (running " not in summary:
        fail(f"the plug-in did not play with the settings:\n{summary}")
    copy = read(os.path.join(out, "component", "settings.json"))
    if copy != read(named):
        fail("the component folder's settings.json is not the file, byte for byte")
    if len(glob.glob(os.path.join(out, "component", "captures", "orrindale-capture-*.csv"))) != 1:
        fail("the plug-in's capture is not in its own folder")
    if sorted(os.listdir(plugin_folder)) != before:
        fail(f"the plug-in's folder changed: {before} became {sorted(os.listdir(plugin_folder))}")


def spike_keys(work, host, plugin, scenario, shaped, limited):
    out = os.path.join(work, "out")
    for file, kept in [(shaped, {'"rate_limit"', '"acceleration_limit"'}), (limited, set())]:
        play(host, ["--quiet", "--compare", file, "--scenario", scenario, "--out", out, plugin])
        a = rows(os.path.join(out, "spikes.csv"))
        b = [(r["frame"], r["column"]) for r in rows(os.path.join(out, "compared", "spikes.csv"))]
        want = [(r["frame"], r["column"]) for r in a if r["key"] in kept]
        if b != want:
            fail(f"with {os.path.basename(file)} run B's spikes are {b}, expected {want}")


def held(work, host, plugin, scenario, base, limited):
    """Run A with BASE (--settings), run B with LIMITED, the same keys and limits besides: every
    frame the two runs send differently in a channel is one that run B's limit held, and no
    other, so the table's held by limit B is its frames differ, channel by channel."""
    out = os.path.join(work, "out")
    play(host, ["--quiet", "--settings", base, "--compare", limited, "--scenario", scenario,
                "--out", out, plugin])
    found, _ = table(read(os.path.join(out, "summary.txt")))
    if set(found) != set(CHANNELS):
        fail(f"the summary's table lists {sorted(found)}")
        return
    per_channel, _, _ = recount(out)
    if not any(per_channel.values()):
        fail(f"run B's limits held nothing on {scenario}: the case shows nothing")
    for channel, column in zip(CHANNELS, COLUMNS):
        a_held, b_held, differ = found[channel][4], found[channel][5], per_channel[column]
        if a_held != "0" or b_held != str(differ):
            fail(f"{channel}: held by limit A {a_held}, B {b_held}, where the runs differ in "
                 f"{differ} frames")


def main():
    case, work, host, plugin = sys.argv[1:5]
    host = host.split("|")
    args = sys.argv[5:]
    shutil.rmtree(work, ignore_errors=True)
    cases = {"drive": drive, "capture": capture, "run-b-fails": run_b_fails,
             "settings": settings, "spike-keys": spike_keys, "held": held}
    cases[case](work, host, plugin, *args)
    for text in failures:
        print(text)
    print(f"{case}: {'FAILED' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
