#!/usr/bin/python3
"""Runs one report case that needs more than a command line, then check_report.py on it.

    run_case.py hostile  HOST PLUGIN_DIR OUT XVFB_RUN CHROMIUM
    run_case.py capture  HOST PLUGIN_DIR OUT CHROMIUM
    run_case.py no-python HOST PLUGIN_DIR OUT XVFB_RUN CHROMIUM
    run_case.py jolts    HOST PLUGIN_DIR OUT CHROMIUM

hostile: the scenario hostile.csv, copied under a name that is markup, played with a settings.json
whose profile name is markup, with window shots; every text must show as text.
capture: a capture as the plug-in writes it (docs/capture-format.md) and the send times that
its replay leaves, made here; the report must chart them and give their median, 99th
percentile and maximum, and list the sends over 1 ms; a drive played next into the same folder
must not show them.
no-python: ORRINDALE_PYTHON names a program that is not there: the run of hostile.csv, under
its name of markup, passes, says so, and leaves the plain page that the simulator writes itself,
with a window shot.
jolts: the demo drive and its run B (--compare), with the files of a run of --suggest laid over
theirs from jolts/ (a summary with the jolt lines, their examples, the suggestion and the renamed
columns; spikes.csv with its rule column; suggested.json, whose text is markup): the report must
show every line of the summary, the rule of each jolt, and suggested.json as text in its own
section; run B's, whose folder holds no suggested.json, has no such section and no jolt.
"""

import glob
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = [sys.executable, os.path.join(HERE, "check_report.py")]
# Markup, quotes, and a byte that is not UTF-8 (os.fsdecode's stand-in for it), which the page
# shows as U+FFFD.
HOSTILE_NAME = "<img src=x onerror=alert(1)> \"one\" 'two' & \udcff drive.csv"
HOSTILE_SHOWN = HOSTILE_NAME.replace("\udcff", "\ufffd")
PROFILE = '</title><script>alert(\\"profile\\")</script>'


def run(argv, **kw):
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, **kw)
    if done.returncode != 0:
        sys.exit(f"run_case: {argv[0]} exited {done.returncode}")


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def hostile(host, plugin_dir, out, xvfb, chromium):
    inputs = out + "-input"
    fresh(inputs)
    scenario = os.path.join(inputs, HOSTILE_NAME)
    shutil.copyfile(os.path.join(HERE, "hostile.csv"), scenario)
    plugin = os.path.join(plugin_dir, [n for n in os.listdir(plugin_dir) if n.startswith("Orrindale")][0])
    run([xvfb, "-a", host, "--quiet", "--report", "--window-shot", "1,9", "--scenario", scenario,
         "--out", out, plugin])
    run(CHECK + [os.path.join(out, "report.html"), "--chromium", chromium,
                 # the plot, and a window shot and a scope shot of each of the two frames
                 "--screenshot", out + "-screenshot.png", "--images", "5",
                 "--summary", os.path.join(out, "summary.txt"),
                 "--expect-file", os.path.join(HERE, "hostile-texts.txt"),
                 "--expect", HOSTILE_SHOWN, "--expect", PROFILE,
                 "--expect", "Surface Type Left: <script>alert(\"material\")</script>",
                 "--section", "played", "--section", "shots", "--section", "log"])


# The columns of a capture, in the order the plug-in writes them.
CAPTURE_COLUMNS = (
    "frame,dt,mission_starts,paused,player_result,player_id_a,player_id,vehicle_result,"
    "vehicle_id_a,vehicle_id,engine_result,engine_running,rpm_result,rpm,velocity_result,vel_x,"
    "vel_y,vel_z,vehicle_orientation_result,vehicle_yaw,vehicle_pitch,vehicle_roll,"
    "player_orientation_result,player_yaw,player_pitch,player_roll,position_result,pos_x,pos_y,"
    "pos_z,convert_result,world_x,world_y,world_z,surface_result,surface_always,surface,"
    "surface_right,sent,frame_ns,send_ns").split(",")
FRAMES = 600
SLOW = {**{k: 1_500_000 for k in range(100, 106)}, 400: 2_500_000}


def send_ns(k):
    return SLOW.get(k, 100_000)


def capture(host, plugin_dir, out, chromium):
    inputs = out + "-input"
    fresh(inputs)
    plugin = os.path.join(plugin_dir, [n for n in os.listdir(plugin_dir) if n.startswith("Orrindale")][0])
    run([host, "--quiet", "--frames", str(FRAMES), "--out", out, plugin])
    file = os.path.join(inputs, "orrindale-capture-20261223-134512.csv")
    with open(file, "w", newline="\n") as f:
        f.write("# Orrindale capture 1\n# plugin: Orrindale 999.999.999\n"
                "# started: 2026-12-23 13:45:12\n"
                '# settings: {"Karvoss":{"capture":"captures","enabled":true,"surface":true}}\n')
        f.write(",".join(CAPTURE_COLUMNS) + "\n")
        for k in range(FRAMES):
            row = {c: "0" for c in CAPTURE_COLUMNS}
            row.update(frame=str(k), dt="0.016666668", mission_starts="1" if k == 0 else "0",
                       engine_running="1", rpm="900", surface='"zorva_Asphalt"',
                       surface_right='""', surface_result="1", sent="1",
                       frame_ns=str(20_000 + k), send_ns=str(send_ns(k)))
            f.write(",".join(row[c] for c in CAPTURE_COLUMNS) + "\n")
        f.write(f"# ended: {FRAMES} frames written, 0 dropped\n")
    # What the replay adds to the outputs: the times, and its lines of the summary.
    with open(os.path.join(out, "send-times.csv"), "w", newline="\n") as f:
        f.write("frame,time,frame_ns,send_ns\n")
        for k in range(FRAMES):
            f.write(f"{k},{(k + 1) / 60:.6f},{20_000 + k},{send_ns(k)}\n")
    with open(os.path.join(out, "summary.txt"), "a") as f:
        f.write(f"  records as captured: {FRAMES} of {FRAMES}\n"
                "  library send      median 100.0 us, 99th percentile 1500.0 us, max 2500.0 us "
                f"({FRAMES} sends)\n  sends over 1 ms   7 frames\n")
    run([sys.executable, os.path.join(os.path.dirname(host), "drive-report.py"),
         f"--scenario={file}", f"--plugin={plugin}", "--plugin-version=Orrindale 999.999.999",
         "--rate=60", "--target=Linux", "--started=2026-12-23 14:00:00", "--", out])
    slow = ",".join(str(k) for k in sorted(SLOW))
    run(CHECK + [os.path.join(out, "report.html"), "--chromium", chromium,
                 "--screenshot", out + "-screenshot.png", "--images", "2",
                 "--summary", os.path.join(out, "summary.txt"),
                 "--section", "send-times", "--frames", f"send-times={slow}",
                 "--expect", "records as captured", "--expect", f"{FRAMES} of {FRAMES}",
                 "--expect", "100.0 µs", "--expect", "1500.0 µs", "--expect", "2500.0 µs",
                 "--expect", "7 frames", "--expect", "captured 2026-12-23 13:45:12",
                 "--expect", "the capture was made by Orrindale 999.999.999",
                 "--expect", "In force when the capture was made (not the same as those above)",
                 "--expect", "zorva_Asphalt: from frame 0, 600 frames"])
    # A drive played next into the same folder is reported without the capture's send times.
    run([host, "--quiet", "--report", "--frames", "60", "--out", out, plugin])
    if os.path.exists(os.path.join(out, "send-times.csv")):
        sys.exit("run_case: the capture's send-times.csv outlived the next run in its folder")
    run(CHECK + [os.path.join(out, "report.html"), "--summary", os.path.join(out, "summary.txt"),
                 "--section", "summary", "--no-section", "send-times"])


def no_python(host, plugin_dir, out, xvfb, chromium):
    plugin = os.path.join(plugin_dir, [n for n in os.listdir(plugin_dir) if n.startswith("Orrindale")][0])
    python = out + "-no-such-python"
    inputs = out + "-input"
    fresh(inputs)
    scenario = os.path.join(inputs, HOSTILE_NAME)
    shutil.copyfile(os.path.join(HERE, "hostile.csv"), scenario)
    done = subprocess.run([xvfb, "-a", host, "--quiet", "--report", "--scenario", scenario,
                           "--window-shot", "5", "--out", out, plugin],
                          stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env={**os.environ, "ORRINDALE_PYTHON": python})
    said = done.stderr.decode("utf-8", "replace")
    why = f"cannot start {python}: No such file or directory"
    if done.returncode != 0 or f"orrindale-host: report.html has no plots: {why}" not in said:
        sys.exit(f"run_case: exit {done.returncode}, said {said!r}")
    run(CHECK + [os.path.join(out, "report.html"), "--chromium", chromium,
                 # the window shot and the telemetry scope's beside it
                 "--screenshot", out + "-screenshot.png", "--images", "2",
                 "--summary", os.path.join(out, "summary.txt"),
                 "--expect", f"This page has no plots: {why}", "--expect", "window-5.png",
                 "--expect", "scope-5.png",
                 "--expect", HOSTILE_SHOWN,
                 "--expect", "version Orrindale 999.999.999",
                 "--expect", "Karvoss platform integration enabled."])


def jolts(host, plugin_dir, out, chromium):
    plugin = os.path.join(plugin_dir, [n for n in os.listdir(plugin_dir) if n.startswith("Orrindale")][0])
    shaped = os.path.join(HERE, "..", "host", "settings-shaped.json")
    run([host, "--quiet", "--compare", shaped, "--out", out, plugin])
    given = os.path.join(HERE, "jolts")
    for name in glob.glob("**/*.*", root_dir=given, recursive=True):
        shutil.copyfile(os.path.join(given, name), os.path.join(out, name))
    report = [sys.executable, os.path.join(os.path.dirname(host), "drive-report.py"),
              "--scenario=builtin:drive", f"--plugin={plugin}",
              "--plugin-version=Orrindale 999.999.999", "--rate=60", "--target=Linux"]
    compared = os.path.join(out, "compared")
    run(report + [f"--compared={compared}", "--compared-name=/bench/out/compared", "--", out])
    run(report + [f"--settings={shaped}", "--", compared])
    run(CHECK + [os.path.join(out, "report.html"), "--chromium", chromium,
                 "--screenshot", out + "-screenshot.png", "--images", "1",
                 "--summary", os.path.join(out, "summary.txt"),
                 "--section", "summary", "--section", "suggested", "--section", "plot",
                 "--section", "spikes", "--frames", "spikes=90,2070,2394,2700,3360,3510",
                 "--cells", "spikes:rule=gap,gap,wrap,gap,gap,wrap",
                 "--expect-file", os.path.join(given, "suggested.json"),
                 "--expect", "Suggested settings", "--expect", "(in /bench/out/compared)",
                 "--expect", "6 frames: 2 angle wraps, 4 after gaps, 0 jumps",
                 "--expect", "... and 1 more", "--expect", "held by limit A",
                 "--expect", "suggestion proved",
                 "--expect", "run B: 0 jolts; 0 frames differ outside jolt and gap frames"])
    run(CHECK + [os.path.join(compared, "report.html"), "--summary",
                 os.path.join(compared, "summary.txt"), "--images", "1",
                 "--no-section", "suggested", "--frames", "spikes=",
                 "--expect", "None: no record jolted."])


def main():
    case = sys.argv[1]
    if case == "hostile":
        hostile(*sys.argv[2:7])
    elif case == "capture":
        capture(*sys.argv[2:6])
    elif case == "no-python":
        no_python(*sys.argv[2:7])
    elif case == "jolts":
        jolts(*sys.argv[2:6])
    else:
        sys.exit(f"run_case: no case {case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
