#!/usr/bin/env python3
"""Captures replayed by orrindale-host: makes the variants of capture.csv that show one fault
each, and checks what a replay left.

    check_capture.py make VARIANT capture.csv OUT_FILE
    check_capture.py check CASE OUT_DIR
    check_capture.py run STATUS HOST ARGS...

VARIANT is one of VARIANTS below; CASE one of CASES, or regression-NAME for a capture kept in
tests/captures. run plays HOST (its parts joined by '|', the emulator first under Wine) with
ARGS, passes on what it says, and fails unless it exits with STATUS. Exits 1 with one line per
mismatch.
"""

import csv
import math
import struct
import subprocess
import sys

failures = []


def fail(text):
    failures.append(text)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


K = f32(math.pi / 180.0)  # the plug-in's angle factor, single precision


def read(path):
    with open(path, newline="") as f:
        return f.read()


def rows_of(text):
    """The header's names and the rows of a capture, each as (line index, fields)."""
    lines = text.split("\n")
    header, rows = None, []
    for i, line in enumerate(lines):
        if not line or line.startswith("#"):
            continue
        fields = next(csv.reader([line]))
        if header is None:
            header = fields
        else:
            rows.append((i, fields))
    return lines, header, rows


def with_field(text, row, column, value):
    """text with one field of a row replaced (the material names quoted again)."""
    lines, header, rows = rows_of(text)
    i, fields = rows[row]
    fields[header.index(column)] = value
    lines[i] = ",".join(f'"{v}"' if v.startswith("zorva") else v for v in fields)
    return "\n".join(lines)


def differs(text):
    """Frame 3's record holds another yaw than the plug-in sends."""
    return with_field(text, 3, "sent_yaw", "0.2268928")


def cut(text):
    """The host died while the last row was being written: no end line, a row cut short."""
    kept = [line for line in text.split("\n") if not line.startswith("# ended")]
    whole = "\n".join(kept).rstrip("\n")
    return whole[:len(whole) - 60]


def dropped(text):
    """The buffer had no room for frames 3 and 4."""
    out = []
    for line in text.split("\n"):
        if line.startswith(("3,", "4,")):
            continue
        if line.startswith("5,"):
            out.append("# dropped: 2 frames")
        if line.startswith("# ended"):
            line = "# ended: 5 frames written, 2 dropped"
        out.append(line)
    return "\n".join(out)


def other_text(text):
    """Frame 3's record written otherwise with the same values: an exponent, blanks, a trailing
    zero, a mask in upper case."""
    for column, value in [("sent_yaw", "2.2689279913902283e-1"), ("sent_rpm", " 950 "),
                          ("sent_pos_z", "3.0"), ("sent_mask", "0X6036")]:
        text = with_field(text, 3, column, value)
    return text


def negative_zero(text):
    """Frame 3's record holds -0 where the plug-in sends 0."""
    return with_field(text, 3, "sent_yaw_rate", "-0")


def sent_not_a_number(text):
    """Frame 2's record holds a yaw that is no number."""
    return with_field(text, 2, "sent_yaw", "0.2x")


def sent_out_of_range(text):
    """Frame 2's record holds a state past the 8 bits of its field."""
    return with_field(text, 2, "sent_state", "256")


def empty_sent_field(text):
    """Frame 2 says a record was sent and leaves its rpm out."""
    return with_field(text, 2, "sent_rpm", "")


def holed(text):
    """A capture of version 2 copied badly: the rows of frames 3 and 4 lost, the end line as the
    plug-in wrote it."""
    lines = text.split("\n")
    lines[0] = "# Orrindale capture 2"
    return "\n".join(line for line in lines if not line.startswith(("3,", "4,")))


def stopped(text):
    """The file reached its size limit after frame 4."""
    out = []
    for line in text.split("\n"):
        if line.startswith(("5,", "6,")):
            continue
        if line.startswith("# ended"):
            out.append("# stopped: the file reached its limit of 1 MiB")
            line = "# ended: 5 frames written, 2 dropped"
        out.append(line)
    return "\n".join(out)


VARIANTS = {"differs": differs, "cut": cut, "dropped": dropped,
            "empty-sent-field": empty_sent_field, "stopped": stopped, "other-text": other_text,
            "negative-zero": negative_zero, "sent-not-a-number": sent_not_a_number,
            "sent-out-of-range": sent_out_of_range, "holed": holed}


def summary(out):
    return read(f"{out}/summary.txt")


def expect_in(text, wanted, where):
    for line in wanted:
        if line not in text:
            fail(f"{where} lacks {line!r}:\n{text}")


TIMES = ("  plug-in frame     median 8.0 us, 99th percentile 2391.0 us, max 2391.0 us (7 frames)\n"
         "  library send      median 2.0 us, 99th percentile 2250.0 us, max 2250.0 us (7 sends)\n"
         "  sends over 1 ms   2 frames\n"
         "      frame 1 (t 0.033333 s): 1.500 ms\n"
         "      frame 5 (t 0.100000 s): 2.250 ms\n")


def capture_case(out):
    text = summary(out)
    expect_in(text, [
        "  capture           Orrindale 999.999.999, started 2026-12-23 13:45:12; ended: 7 frames "
        "written, 0 dropped\n",
        "  records as captured: 7 of 7\n" + TIMES,
        "  host problems     0\n",
        "library calls     16: Create 1, SetAppID 2, ActivateProfile 2, BeginMotionControl 2, "
        "SendTelemetry 7, EndMotionControl 1, Delete 1"], "summary.txt")
    if "settings  " in text or "cut last line" in text or "capture dropped" in text:
        fail(f"the summary names a fault the capture has not:\n{text}")

    want = ("frame,time,frame_ns,send_ns\n0,0.016667,8200,2100\n1,0.033333,1612000,1500000\n"
            "2,0.050000,7400,1900\n3,0.066667,7900,2000\n4,0.083333,6100,1800\n"
            "5,0.100000,2391000,2250000\n6,0.116667,8000,2050\n")
    if read(f"{out}/send-times.csv") != want:
        fail(f"send-times.csv is\n{read(f'{out}/send-times.csv')}")

    # Object 9:2002 is both player and vehicle in frame 5: the record carries the orientation
    # given second (the player's, -170 degrees), and its rate against the reset of frame 4.
    with open(f"{out}/telemetry.csv", newline="") as f:
        records = list(csv.DictReader(f))
    frame5 = records[5]
    if float(frame5["yaw"]) != f32(-170 * K) or float(frame5["pitch"]) != f32(-1 * K):
        fail(f"frame 5 sent yaw {frame5['yaw']}, pitch {frame5['pitch']}: not the player's")
    if records[2]["state"] != "1" or records[4]["state"] != "1":
        fail("the pause and the empty seat are not sent idle")

    # The mission starts where the capture has them: before frame 0 and between frames 4 and 5.
    with open(f"{out}/library-journal.txt") as f:
        calls = [line.rstrip("\n").split("\t")[:2] for line in f]
    order = [f"{where.split(' ')[0]}{' ' + where.split(' ')[1] if where.startswith('frame') else ''}"
             f" {entry}" for where, entry in calls if entry.startswith("TiltruneMI_")]
    want_order = (["StartComponent TiltruneMI_Create", "OnMissionStart TiltruneMI_SetAppID",
                   "OnMissionStart TiltruneMI_ActivateProfile",
                   "OnMissionStart TiltruneMI_BeginMotionControl"] +
                  [f"frame {k} TiltruneMI_SendTelemetry" for k in range(5)] +
                  ["OnMissionStart TiltruneMI_SetAppID", "OnMissionStart TiltruneMI_ActivateProfile",
                   "OnMissionStart TiltruneMI_BeginMotionControl"] +
                  [f"frame {k} TiltruneMI_SendTelemetry" for k in (5, 6)] +
                  ["ShutdownComponent TiltruneMI_EndMotionControl",
                   "ShutdownComponent TiltruneMI_Delete"])
    if order != want_order:
        fail(f"library calls in the order {order}")


def differs_case(out):
    expect_in(summary(out), [
        "  records as captured: 6 of 7; the first to differ: frame 3, yaw: captured 0.2268928, "
        "replayed 0.22689279913902283\n"], "summary.txt")


def other_text_case(out):
    expect_in(summary(out), ["  records as captured: 7 of 7\n"], "summary.txt")


def negative_zero_case(out):
    expect_in(summary(out), [
        "  records as captured: 6 of 7; the first to differ: frame 3, yaw_rate: captured -0, "
        "replayed 0\n"], "summary.txt")


def cut_case(out):
    expect_in(summary(out), [
        "  capture           Orrindale 999.999.999, started 2026-12-23 13:45:12; the capture was "
        "not ended: the host did not shut the plug-in down, or the capture stopped (a full disk, "
        "its limit)\n",
        "capture-cut.csv:22 ignored (51 fields where the header has 68)\n",
        "  records as captured: 6 of 6\n"], "summary.txt")
    expect_in(read(f"{out}/host.log"), [
        "capture-cut.csv:22: the last line has no line feed (51 fields where the header has 68): "
        "it is cut short and ignored"], "host.log")


def dropped_case(out):
    expect_in(summary(out), [
        "ended: 5 frames written, 2 dropped\n",
        "  records as captured: 3 of 3; compared up to frame 2, where the capture dropped frames\n"
        "  capture dropped   2 frames: 3 to 4\n"], "summary.txt")
    times = read(f"{out}/send-times.csv").splitlines()
    if [line.split(",")[0] for line in times[1:]] != ["0", "1", "2", "5", "6"]:
        fail(f"send-times.csv names the frames {times}")


def holed_case(out):
    """Damaged: named, compared past the hole as far as its rows tell, and the spike of frame 5
    (played as the replay's frame 3), taken across the hole, not listed."""
    text = summary(out)
    expect_in(text, [
        "  capture damaged   frames 3 to 4 missing without catch-up rows; the end line counts 7 "
        "frames written, 0 dropped, where the rows hold 5 and skip 2\n",
        "  records as captured: 5 of 5\n"
        "  after holes       2 records compared without the fields that frames before a hole "
        "still set (frames 5 to 6); not whole again before the end\n",
        "  rates over 4000 deg/s      0 frames\n  accelerations over 3 g     2 frames\n",
        "  across holes               1 frame past a limit, not listed: taken across a hole in "
        "the capture\n"], "summary.txt")
    if "capture dropped" in text or "frame 3 (t" in text:
        fail(f"the summary takes the hole for dropped frames, or lists a spike across it:\n{text}")
    with open(f"{out}/spikes.csv", newline="") as f:
        frames = sorted({row["frame"] for row in csv.DictReader(f)})
    if frames != ["0", "1"]:
        fail(f"spikes.csv lists the frames {frames}, not the jolts before the hole alone")


def stopped_case(out):
    expect_in(summary(out), [
        "; ended: 5 frames written, 2 dropped\n"
        "  capture stopped   the file reached its limit of 1 MiB\n",
        "  records as captured: 5 of 5\n  capture dropped   2 frames after the last row\n"],
        "summary.txt")


def stopped_frames_case(out):
    """The stopped capture's first 3 frames alone (--frames 3): its end read from the file's end,
    the frames dropped after its last row not counted, for that row was not played."""
    text = summary(out)
    expect_in(text, [
        ": 3 frames, 0.050 s of host time\n"
        "  scenario checked  up to frame 3 and its last lines: the rows after it were not read "
        "(--frames)\n",
        "; ended: 5 frames written, 2 dropped\n"
        "  capture stopped   the file reached its limit of 1 MiB\n",
        "  records as captured: 3 of 3\n"], "summary.txt")
    if "capture dropped" in text:
        fail(f"the summary counts frames dropped after a row that was not played:\n{text}")


def settings_case(out):
    expect_in(summary(out), ["  settings          not those of the capture (see host.log)\n"],
              "summary.txt")
    # The host log indents the lines that follow a message's first.
    expect_in(read(f"{out}/host.log"), [
        "the settings beside the plug-in differ from those of the capture (Karvoss.heaveswaysurge,"
        " Karvoss.surface, Karvoss.velocity):\n",
        " capture: {\"Karvoss\":{\"enabled\":true,\"heaveswaysurge\":true,\"surface\":true,"
        "\"telemetry\":\"Default\",\"velocity\":true}}\n",
        " here:    {\"Karvoss\":{\"enabled\":true,\"telemetry\":\"Default\"}}\n"], "host.log")


def regression_case(out):
    """A capture kept from an earlier build: replayed, every record as it was sent then."""
    text = summary(out)
    found = [line for line in text.splitlines() if line.startswith("  records as captured: ")]
    counts = found[0].split(": ")[1].split(" of ") if found else []
    if len(counts) != 2 or counts[0] != counts[1] or counts[0] == "0":
        fail(f"the replay does not send the records as captured:\n{text}")
    for fault in ["  settings  ", "cut last line", "capture dropped"]:
        if fault in text:
            fail(f"the kept capture shows {fault.strip()!r}:\n{text}")
    expect_in(text, ["  host problems     0\n"], "summary.txt")


CASES = {"capture": capture_case, "differs": differs_case, "cut": cut_case,
         "other-text": other_text_case, "negative-zero": negative_zero_case,
         "dropped": dropped_case, "stopped": stopped_case, "stopped-frames": stopped_frames_case,
         "settings": settings_case,
         "holed": holed_case, "regression": regression_case}


def main():
    if sys.argv[1] == "make":
        variant, source, target = sys.argv[2:5]
        with open(target, "w", newline="") as f:
            f.write(VARIANTS[variant](read(source)))
        return 0
    if sys.argv[1] == "run":
        status, host = int(sys.argv[2]), sys.argv[3].split("|")
        done = subprocess.run(host + sys.argv[4:], stdin=subprocess.DEVNULL)
        if done.returncode != status:
            print(f"exited with {done.returncode}, not {status}")
            return 1
        return 0
    case, out = sys.argv[2], sys.argv[3]
    # Every kept capture is checked alike.
    CASES["regression" if case.startswith("regression-") else case](out)
    for text in failures:
        print(text)
    print(f"{case}: {'FAILED' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
