#!/usr/bin/env python3
"""A drive played with capture on, then its capture replayed: both runs must give the same
records and the same library calls in the same order, and the replay must say so.

    round_trip.py WORK PLUGIN SETTINGS HOST [--via-settings] [--holds FRAME:COLUMN=VALUE ...]
                  [--line TEXT ...] [ARGS...]

WORK is a folder of this case's own (emptied first); PLUGIN the built plug-in file; SETTINGS the
settings.json to play with; HOST the simulator's command, its parts joined by '|' (the emulator
first under Wine); ARGS what selects the drive (--scenario ..., --frames ...). The plug-in is
copied into WORK/component beside SETTINGS with "capture" added, as a user turns it on; the
replay runs the plug-in in WORK/replay-component with SETTINGS as they are. --holds names a
field that the capture must hold as written (what the host wrote on a failed query, say);
--line a line that it must hold (a comment line the plug-in writes). --via-settings: the plug-in
stays where it is and each run hands it its settings with --settings, the first with "capture"
added, so that the capture lands in the first run's own component folder.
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


def fail(text):
    failures.append(text)


def write_settings(file, settings, capture):
    with open(settings) as f:
        # The test settings may carry a leading comment line, as jsoncpp allows.
        text = "\n".join(line for line in f.read().splitlines() if not line.startswith("//"))
    document = json.loads(text)
    if capture:
        document["Karvoss"]["capture"] = capture
    with open(file, "w") as f:
        json.dump(document, f)


def component(folder, plugin, settings, capture):
    os.makedirs(folder)
    shutil.copy(plugin, folder)
    write_settings(os.path.join(folder, "settings.json"), settings, capture)
    return os.path.join(folder, os.path.basename(plugin))


def play(host, out, plugin, args):
    run = subprocess.run(host + ["--quiet", "--out", out] + args + [plugin],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        fail(f"{' '.join(args)} exited with {run.returncode}: {run.stderr}")
    return run.stderr


def lines(path):
    with open(path, newline="") as f:
        return f.read().splitlines()


def main():
    work, plugin, settings, host = sys.argv[1:5]
    host = host.split("|")
    args = sys.argv[5:]
    holds, wanted = [], []
    via_settings = args[:1] == ["--via-settings"]
    if via_settings:
        args = args[1:]
    while len(args) >= 2 and args[0] in ("--holds", "--line"):
        if args[0] == "--line":
            wanted.append(args[1])
        else:
            place, value = args[1].split("=", 1)
            frame, column = place.split(":")
            holds.append((frame, column, value))
        args = args[2:]
    shutil.rmtree(work, ignore_errors=True)
    if via_settings:
        os.makedirs(work)
        named = os.path.join(work, "capturing.json")
        write_settings(named, settings, "captures")
        capturing = plain = plugin
        first_args, replay_args = ["--settings", named], ["--settings", settings]
        captures = os.path.join(work, "first", "component", "captures")
    else:
        capturing = component(os.path.join(work, "component"), plugin, settings, "captures")
        plain = component(os.path.join(work, "replay-component"), plugin, settings, None)
        first_args = replay_args = []
        captures = os.path.join(work, "component", "captures")

    play(host, os.path.join(work, "first"), capturing, first_args + args)
    files = glob.glob(os.path.join(captures, "orrindale-capture-*.csv"))
    if len(files) != 1:
        fail(f"one start-up should leave one capture, not {files}")
        return report()
    capture = files[0]
    warnings = play(host, os.path.join(work, "replay"), plain,
                    replay_args + ["--scenario", capture])
    if failures:
        return report()
    if warnings:
        fail(f"the replay warned: {warnings}")

    first = lines(os.path.join(work, "first", "telemetry.csv"))
    replay = lines(os.path.join(work, "replay", "telemetry.csv"))
    if len(first) < 2:
        fail("the first run sent no record")
    for k, (a, b) in enumerate(zip(first, replay)):
        if a != b:
            fail(f"telemetry.csv line {k + 1} differs:\n  played   {a}\n  replayed {b}")
            break
    if len(first) != len(replay):
        fail(f"{len(first) - 1} records played, {len(replay) - 1} replayed")
    journal_first = lines(os.path.join(work, "first", "library-journal.txt"))
    journal_replay = lines(os.path.join(work, "replay", "library-journal.txt"))
    if journal_first != journal_replay:
        for k, (a, b) in enumerate(zip(journal_first, journal_replay)):
            if a != b:
                fail(f"library-journal.txt line {k + 1} differs:\n  played   {a}\n"
                     f"  replayed {b}")
                break
        else:
            fail(f"{len(journal_first)} journal lines played, {len(journal_replay)} replayed")

    records = len(first) - 1
    with open(os.path.join(work, "replay", "summary.txt")) as f:
        summary = f.read()
    want = f"  records as captured: {records} of {records}\n"
    if want not in summary:
        fail(f"the replay's summary lacks {want!r}:\n{summary}")
    for text in ["host problems     0", "  plug-in frame     median ", "  library send      median "]:
        if text not in summary:
            fail(f"the replay's summary lacks {text!r}:\n{summary}")

    # The capture as the plug-in wrote it: its opening lines and its end.
    text = lines(capture)
    frames = sum(1 for line in text if line and not line.startswith("#")) - 1
    if not text or text[0] != "# Orrindale capture 2":
        fail(f"the capture opens with {text[:1]}")
    if f"# ended: {frames} frames written, 0 dropped" not in text:
        fail(f"the capture of {frames} frames ends with {text[-1:]}")
    rows = {row["frame"]: row for row in csv.DictReader(line for line in text if line and
                                                          not line.startswith("#"))}
    for frame, column, value in holds:
        got = rows.get(frame, {}).get(column)
        if got != value:
            fail(f"the capture holds {got!r} in frame {frame}'s {column}, not {value!r}")
    for line in wanted:
        if line not in text:
            fail(f"the capture lacks the line {line!r}")
    return report()


def report():
    for text in failures:
        print(text)
    print(f"round trip: {'FAILED' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
