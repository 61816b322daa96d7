#!/usr/bin/env python3
"""A capture whose writer fell behind, replayed: every frame it holds is compared across the runs
of frames it dropped, and the replay sends after them what the engine sent.

    starved_replay.py WORK MAKER HOST PLUGIN SETTINGS [--held]

WORK is a folder of this case's own (emptied first); MAKER the command of
orrindale_starved_capture and HOST the simulator's, each with its parts joined by '|' (the
emulator first under Wine); PLUGIN the built plug-in file; SETTINGS the settings.json to play
with. The maker plays the drive with SETTINGS and "capture" added, in WORK/component; the
simulator replays its capture with --settings SETTINGS. --held: the limits are tight enough that
frames after a run send a hold taken in it, which the summary names; without it there are none.
Exits 1 with one line per mismatch.
"""

import csv
import glob
import json
import os
import shutil
import subprocess
import sys

failures = []

AFTER = 10  # the played frames after each run in which a spike would be the replay's own


def fail(text):
    failures.append(text)


def run(command, what, status=0, said=""):
    """Standard output of command, which must exit with status and say nothing on standard error
    but said, the start of what it says."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != status:
        fail(f"{what} exited with {done.returncode}, not {status}: {done.stderr}")
    elif not done.stderr.startswith(said) or (not said and done.stderr):
        fail(f"{what} said: {done.stderr}")
    return done.stdout


def capture_rows(path):
    """The comment lines and the rows of a capture, in the order of the file."""
    with open(path, newline="") as f:
        lines = f.read().splitlines()
    body = [line for line in lines if line and not line.startswith("#")]
    return lines, list(csv.DictReader(body))


def main():
    work, maker, host, plugin, settings = sys.argv[1:6]
    held = sys.argv[6:] == ["--held"]
    shutil.rmtree(work, ignore_errors=True)
    component = os.path.join(work, "component")
    os.makedirs(component)
    with open(settings) as f:
        document = json.loads("\n".join(l for l in f.read().splitlines() if not l.startswith("//")))
    document["Karvoss"]["capture"] = "captures"
    with open(os.path.join(component, "settings.json"), "w") as f:
        json.dump(document, f)

    runs = []
    for line in run(maker.split("|") + [component], "the maker").splitlines():
        _, first, last = line.split()
        runs.append((int(first), int(last)))
    files = glob.glob(os.path.join(component, "captures", "orrindale-capture-*.csv"))
    if failures or len(files) != 1:
        fail(f"the maker should leave one capture, not {files}")
        return report()
    out = os.path.join(work, "replay")
    run(host.split("|") + ["--quiet", "--out", out, "--settings", settings, "--scenario", files[0],
                           plugin], "the replay")
    if failures:
        return report()

    lines, rows = capture_rows(files[0])
    if lines[0] != "# Orrindale capture 2":
        fail(f"the capture opens with {lines[0]!r}")
    # Each run as the capture has it: its dropped line, its catch-up rows numbered as its last
    # frame, then the frame after it.
    gaps, previous = [], -1
    after_runs = []  # the place in the play of the first frame after each run
    for k, row in enumerate(rows):
        if row["catch_up"] == "1":
            continue
        frame = int(row["frame"])
        if frame != previous + 1:
            gaps.append((previous + 1, frame - 1))
            if rows[k - 1]["catch_up"] != "1" or int(rows[k - 1]["frame"]) != frame - 1:
                fail(f"no catch-up rows before frame {frame}")
            after_runs.append(k)
        previous = frame
    if [last for _, last in gaps] != [last for _, last in runs]:
        fail(f"the capture dropped {gaps}; the writer was starved for {runs}")
    for (first, last), (planned, _) in zip(gaps, runs):
        # The buffer fills once the writer is held; a round it had begun may still take a few.
        if not planned <= first <= planned + 64:
            fail(f"the run {first} to {last} begins far from frame {planned}")
        if f"# dropped: {last - first + 1} frames" not in lines:
            fail(f"no dropped line for the run {first} to {last}")
    holds_lines = sum(1 for line in lines if line.startswith("# held in the dropped frames: "))
    if ("rate_limit" in document["Karvoss"]) != (holds_lines > 0):
        fail(f"{holds_lines} lines name holds taken in dropped frames")

    with open(os.path.join(out, "summary.txt")) as f:
        summary = f.read()
    compared = sum(1 for row in rows if row["catch_up"] == "0" and row["sent"] == "1")
    catch_ups = sum(1 for row in rows if row["catch_up"] == "1")
    named, first_named = held_frames(summary)
    if named and first_named not in [int(rows[k]["frame"]) for k in after_runs]:
        fail(f"the first frame named as held, {first_named}, follows no run")
    if held != (named > 0):
        fail(f"{named} frames named as sending a hold taken in dropped frames:\n{summary}")
    same = compared - named
    dropped = sum(last - first + 1 for first, last in gaps)
    for text in [f"  records as captured: {same} of {same}\n",
                 f"  capture dropped   {dropped} frames: ",
                 f"; {catch_ups} catch-up frames played in their place, not compared\n",
                 "  host problems     0\n"]:
        if text not in summary:
            fail(f"the summary lacks {text!r}:\n{summary}")

    # No spike after a run but those the engine sent: each spike in the frames after one is the
    # captured record's own value.
    with open(os.path.join(out, "spikes.csv"), newline="") as f:
        spikes = list(csv.DictReader(f))
    for spike in spikes:
        k = int(spike["frame"])
        if any(start <= k < start + AFTER for start in after_runs):
            captured = rows[k].get("sent_" + spike["column"])
            if captured != spike["value"]:
                fail(f"a spike after dropped frames, in frame {rows[k]['frame']}: "
                     f"{spike['column']} {spike['value']}, captured {captured}")
    if held and named:
        doctored(work, host, plugin, settings, files[0], first_named, same, named)
    return report()


def held_frames(summary):
    """How many frames the summary names as sending a hold taken in dropped frames, the first."""
    for line in summary.splitlines():
        if line.startswith("  held from drops   "):
            return int(line.split()[3]), int(line.split(": ")[1].split(",")[0])
    return 0, None


def doctored(work, host, plugin, settings, capture, frame, same, named):
    """A frame named for its hold is a frame that differs when its captured record differs
    elsewhere, or, after the first frame past a run, where the engine held: the capture again,
    the yaw of that frame's record changed, then instead a held value of the frame after it."""
    _, rows = capture_rows(capture)
    summary = replay_doctored(work, host, plugin, settings, capture, "yaw", frame,
                              {"sent_yaw": "0.5"}, f"frame {frame}, yaw: captured 0.5, replayed ")
    want = (f"  records as captured: {same} of {same + 1}; the first to differ: frame {frame}, "
            "yaw: captured 0.5, replayed ")
    if want not in summary:
        fail(f"the doctored replay's summary lacks {want!r}:\n{summary}")
    if held_frames(summary)[0] != named - 1:
        fail(f"the doctored replay names {held_frames(summary)[0]} frames as held, not {named - 1}")

    # The engine's hold in the frame after: a field it sent alike in both frames, which the
    # replay sends its own hold of. Sent otherwise, that is no hold, and the frame differs.
    before, after = (next(row for row in rows if row["catch_up"] == "0" and int(row["frame"]) == k)
                     for k in (frame, frame + 1))
    held = [c for c in ("yaw_rate", "pitch_rate", "roll_rate", "accel1", "accel2", "accel3")
            if before["sent_" + c] == after["sent_" + c]]
    if not held:
        fail(f"the engine held nothing in frames {frame} and {frame + 1}")
        return
    summary = replay_doctored(work, host, plugin, settings, capture, "held", frame + 1,
                              {"sent_" + held[0]: "12345.5"},
                              f"frame {frame + 1}, {held[0]}: captured 12345.5, replayed ")
    # A value sent in its place is the engine's hold from then on, so the frame after that one,
    # sending the hold as it was, differs too.
    want = (f"  records as captured: {same} of {same + 2}; the first to differ: frame {frame + 1}, "
            f"{held[0]}: captured 12345.5, replayed ")
    if want not in summary:
        fail(f"the replay with a hold changed lacks {want!r}:\n{summary}")
    if held_frames(summary)[0] != named - 2:
        fail(f"the replay with a hold changed names {held_frames(summary)[0]} frames as held, "
             f"not {named - 2}")


def replay_doctored(work, host, plugin, settings, capture, name, frame, changes, first):
    """The summary of a replay of the capture with fields of a frame's captured row changed,
    which differs from the capture first at first: exit status 4, with the reason."""
    with open(capture, newline="") as f:
        lines = f.read().split("\n")
    header = next(csv.reader([next(l for l in lines if l and not l.startswith("#"))]))
    for i, line in enumerate(lines):
        if not line.startswith(f"{frame},") or line.endswith(",1"):
            continue
        fields = next(csv.reader([line]))
        for column, value in changes.items():
            fields[header.index(column)] = value
        lines[i] = ",".join(f'"{v}"' if v.startswith("zorva") or v == "" and j in (
            header.index("surface"), header.index("surface_right")) else v
            for j, v in enumerate(fields))
    path = os.path.join(work, f"doctored-{name}.csv")
    with open(path, "w", newline="") as f:
        f.write("\n".join(lines))
    out = os.path.join(work, f"replay-doctored-{name}")
    run(host.split("|") + ["--quiet", "--out", out, "--settings", settings, "--scenario", path,
                           plugin], "the doctored replay", 4,
        "orrindale-host: the replay with the capture's own settings sent other records than those "
        "captured: " + first)
    with open(os.path.join(out, "summary.txt")) as f:
        return f.read()


def report():
    for text in failures:
        print(text)
    print(f"starved capture: {'FAILED' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
