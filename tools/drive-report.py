#!/usr/bin/python3
"""Writes report.html, one page that holds a whole run of orrindale-host, into its output folder.

    drive-report.py OUT_DIR [--scenario S] [--plugin FILE] [--plugin-version V] [--rate HZ]
                    [--target T] [--started TEXT] [--deny API]... [--settings FILE]
                    [--settings-given TEXT] [--settings-copy FILE] [--settings-where TEXT]
                    [--compared DIR [--compared-name TEXT]]

Reads what the run left in OUT_DIR (summary.txt, telemetry.csv, library-journal.txt, host.log,
spikes.csv, send-times.csv, window-*.png, scope-*.png) and, for a capture, the capture file named
by --scenario. --settings names the settings file the run played with (by default settings.json
beside the plug-in), --settings-given how it was chosen ("beside the plug-in", "given with
--settings"), --settings-copy the copy the plug-in read in a folder of the run's own, and
--settings-where the summary's line, said alone when no file was named; --compared the folder of
run B of orrindale-host --compare, whose records the plot draws over this run's, and --compared-name
that folder as the page names it (where it will stand once the run is committed). The page is
self-contained: its pictures are embedded as data, it loads no script, style or font from
anywhere, and it prints. The plots come from plot-drive.py beside this file;
when they cannot be drawn (no matplotlib), the page says why and everything else is still there.
orrindale-host runs this with --report, and hands it one end of a pipe (ORRINDALE_WATCH_FD, or
ORRINDALE_WATCH_HANDLE on Windows) that closes when orrindale-host ends: this program then ends
too, with the plot it is drawing, and writes nothing more. Everything it writes, its scratch
files among them, goes into OUT_DIR.
"""

import argparse
import base64
import csv
import html
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import threading

RATE_CAP = 4000.0  # deg/s
STANDARD_GRAVITY = 9.80665  # m/s^2, 1 g, as orrindale-host and the plug-in count it
ACCEL_CAP = 3 * STANDARD_GRAVITY  # m/s^2, 3 g
SLOW_SEND_NS = 1_000_000  # a library send longer than this makes the host stutter
RATE_FIELDS = ["yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg"]
ACCEL_FIELDS = [("accel1", "X"), ("accel2", "Z, up"), ("accel3", "Y")]
SPIKE_ROWS = 100  # rows of the spike table; the rest are counted
CALLS_AROUND = 2  # frames before and after a spike whose library calls are shown
LOG_LINES = 400  # plug-in messages shown; the rest are counted
SLOW_ROWS = 100
MATERIALS_SHOWN = 30
CAPTURE_MAGIC = "# Orrindale capture"

HERE = os.path.dirname(os.path.abspath(__file__))
PLOT_SCRIPT = os.path.join(HERE, "plot-drive.py")
# No __pycache__ is left beside the programs, in the user's bench folder.
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from send_times import SendTimes  # noqa: E402  (beside this program)

STYLE = """
body { font-family: system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
       margin: 1.5em auto; max-width: 78em; padding: 0 1em; color: #1b1b1b; background: #fff;
       line-height: 1.35; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; overflow-wrap: anywhere; }
h2 { font-size: 1.25em; border-bottom: 2px solid #3a6ea5; padding-bottom: 0.15em;
     margin-top: 1.6em; }
h3 { font-size: 1.05em; margin-bottom: 0.3em; }
p.lead { margin-top: 0; color: #444; overflow-wrap: anywhere; }
table { border-collapse: collapse; margin: 0.4em 0; }
th, td { border: 1px solid #c8c8c8; padding: 0.2em 0.55em; text-align: left;
         vertical-align: top; overflow-wrap: anywhere; }
th { background: #eef2f7; }
table.facts th { width: 11em; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
pre, code, td.mono { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace;
                     font-size: 0.85em; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; background: #f6f6f6;
      border: 1px solid #ddd; padding: 0.4em 0.6em; margin: 0.2em 0; }
td pre { border: none; padding: 0; background: none; }
ul.examples { margin: 0.2em 0 0 0; padding-left: 1.2em; }
figure { margin: 0.6em 0; }
figure img { max-width: 100%; height: auto; border: 1px solid #ccc; }
figcaption { font-size: 0.9em; color: #444; overflow-wrap: anywhere; }
.shots { display: flex; flex-wrap: wrap; gap: 1.2em; align-items: flex-start; }
.shots .shot { flex: 0 1 32em; }
.missing { background: #fff4d6; border: 1px solid #e0c060; padding: 0.5em 0.7em; }
.over { color: #b00020; font-weight: bold; }
.within { color: #6a1b9a; font-weight: bold; }
table.spikes th, table.spikes td { overflow-wrap: normal; }
table.spikes th, table.spikes td.field { white-space: nowrap; }
table.spikes td.calls pre { white-space: pre; overflow-x: auto; max-width: 30em; }
table.log { table-layout: fixed; width: 100%; }
table.log col.where { width: 13em; }
table.log col.from { width: 8em; }
table.log col.level { width: 7em; }
tr.warning td { background: #fff7e0; }
tr.error td, tr.problem td { background: #fde8e8; }
footer { margin-top: 2em; font-size: 0.85em; color: #555; border-top: 1px solid #ccc;
         padding-top: 0.5em; overflow-wrap: anywhere; }
@media print {
  body { margin: 0; max-width: none; font-size: 10pt; }
  h2 { break-after: avoid; page-break-after: avoid; }
  figure, tr, pre { break-inside: avoid; page-break-inside: avoid; }
  .shots { display: block; }
  a { color: inherit; text-decoration: none; }
}
@page { margin: 1.5cm; }
"""


def shown(text):
    """Text as a page can hold it: bytes that are not UTF-8 (a file name, a material name from
    the host) become U+FFFD."""
    return str(text).encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def esc(text):
    return html.escape(shown(text), quote=True)


def read_text(path):
    """The file's text, undecodable bytes shown as U+FFFD; None when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")
    except OSError:
        return None


def csv_stream(path):
    """Rows of a CSV file as dicts, read as they come (a capture may be large), comment lines
    (#) and empty lines skipped; nothing when there is no such file."""
    try:
        f = open(path, encoding="utf-8", errors="replace", newline="")
    except OSError:
        return
    with f:
        yield from csv.DictReader(l for l in f if l.strip() and not l.lstrip().startswith("#"))


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return float("nan")


def data_uri(path):
    with open(path, "rb") as f:
        return "data:image/png;base64," + base64.b64encode(f.read()).decode("ascii")


def is_png(path):
    try:
        with open(path, "rb") as f:
            return f.read(8) == b"\x89PNG\r\n\x1a\n"
    except OSError:
        return False


# --- what was played ------------------------------------------------------------------------

def read_capture(path):
    """The comment lines a capture file opens with, as a dict; None when the file is none."""
    try:
        with open(path, "rb") as f:
            head = f.read(1 << 20).decode("utf-8", errors="replace")
    except OSError:
        return None
    lines = head.splitlines()
    if not lines or not lines[0].startswith(CAPTURE_MAGIC):
        return None
    notes = {"format": lines[0][2:].strip()}
    for line in lines[1:]:
        if not line.startswith("#"):
            break
        key, sep, value = line[1:].strip().partition(":")
        if sep:
            notes[key.strip()] = value.strip()
    return notes


def scenario_rows(path, columns):
    """The named columns of each row of a scenario file, as tuples of texts ("" where the file
    has no such column), read as they come."""
    try:
        f = open(path, encoding="utf-8", errors="replace", newline="")
    except OSError:
        return
    with f:
        reader = csv.reader(l for l in f if l.strip() and not l.lstrip().startswith("#"))
        header = [name.strip() for name in next(reader, [])]
        at = [header.index(c) if c in header else None for c in columns]
        for fields in reader:
            yield tuple(fields[i] if i is not None and i < len(fields) else "" for i in at)


def scenario_materials(path):
    """(name, first frame, frames) of each material name in a scenario file, in order."""
    seen = {}
    for i, (left, right) in enumerate(scenario_rows(path, ("surface", "surface_right"))):
        for name in {left, right} - {""}:
            seen.setdefault(name, [i, 0])[1] += 1
    return sorted(((name, first, count) for name, (first, count) in seen.items()),
                  key=lambda m: (m[1], m[0]))


def order_key(value):
    """A float's bits as an integer that sorts as the floats do."""
    bits = struct.unpack("<Q", struct.pack("<d", value))[0]
    return bits ^ 0xFFFFFFFFFFFFFFFF if bits >> 63 else bits | (1 << 63)


def sorted_value(values, place_of, most=1 << 16):
    """(the value at place_of(count) (from 0) of the count numbers that values() gives, were
    they sorted, count); found in a few readings of them, each keeping at most 65536 bins or most
    values. None and 0 for no numbers."""
    shift, prefix = 64, 0  # the value is among those whose key >> shift is prefix
    place = None
    while True:
        bins = {}
        for v in values():
            k = order_key(v)
            if k >> shift != prefix:
                continue
            b = bins.setdefault(k >> (shift - 16), [0, v, v])
            b[0] += 1
            b[1], b[2] = min(b[1], v), max(b[2], v)
        if place is None:
            total = sum(count for count, _, _ in bins.values())
            if total == 0:
                return None, 0
            place = place_of(total)
        shift -= 16
        for prefix in sorted(bins):
            count, low, high = bins[prefix]
            if place < count:
                break
            place -= count
        if low == high:
            return low, total
        if count <= most:
            return sorted(v for v in values() if order_key(v) >> shift == prefix)[place], total


def pretty_json(text):
    """Settings as a person reads them; the text itself when it is not plain JSON (comments)."""
    try:
        return json.dumps(json.loads(text), indent=4, ensure_ascii=False)
    except ValueError:
        return text


CAPTURE_KEYS = ("capture", "capture_limit_mb")


def comparable_json(text):
    """The settings without the capture's own keys, as the simulator compares them."""
    try:
        doc = json.loads(text)
    except ValueError:
        return None
    if not isinstance(doc, dict):
        return doc
    return {vendor: {k: v for k, v in member.items() if k not in CAPTURE_KEYS}
            if isinstance(member, dict) else member for vendor, member in doc.items()}


def strip_json_comments(text):
    """settings.json may hold // and /* */ comments; outside strings they are dropped."""
    out, i, n, in_string = [], 0, len(text), False
    while i < n:
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\" and i + 1 < n:
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def played_section(args, capture):
    rows = []
    scenario = args.scenario or "(not named)"
    if scenario.startswith("builtin:"):
        kind = "a scenario built into orrindale-host"
    elif capture is not None:
        kind = "a capture made by the plug-in inside the engine, replayed"
    else:
        kind = "a scenario file"
    rows.append(("Played", f"<code>{esc(scenario)}</code><br>{esc(kind)}"))
    started = esc(args.started or "not known")
    if capture is not None and capture.get("started"):
        started = (f"captured {esc(capture['started'])} (the engine's local time); "
                   f"replayed {esc(args.started or 'at a time not known')}")
    rows.append(("Started", started))

    plugin = args.plugin or ""
    settings_file = args.settings or (os.path.join(os.path.dirname(plugin), "settings.json")
                                      if plugin and not args.settings_where else "")
    settings_text = read_text(settings_file) if settings_file else None
    version = esc(args.plugin_version) if args.plugin_version else "not reported"
    plugin_cell = f"<code>{esc(plugin or 'not named')}</code><br>version {version}"
    if capture is not None and capture.get("plugin"):
        plugin_cell += f"<br>the capture was made by {esc(capture['plugin'])}"
    rows.append(("Plug-in", plugin_cell))

    # The file and how it was chosen, as the summary names it; the summary's line alone when
    # there was none.
    if not settings_file:
        settings_cell = f"<p class=\"missing\">{esc(args.settings_where or 'No settings file named.')}</p>"
    else:
        settings_cell = (f"<code>{esc(settings_file)}</code>, "
                         f"{esc(args.settings_given or 'beside the plug-in')}"
                         + (f"<br>given to the plug-in as <code>{esc(args.settings_copy)}</code>"
                            if args.settings_copy else "")
                         + (f"<pre>{esc(settings_text.strip())}</pre>" if settings_text is not None
                            else "<p class=\"missing\">Its text cannot be read now.</p>"))
    if capture is not None and capture.get("settings"):
        captured = capture["settings"]
        here = comparable_json(strip_json_comments(settings_text)) if settings_text else None
        same = here is not None and here == comparable_json(captured)
        settings_cell += ("<p>In force when the capture was made"
                          + (" (the same but for the capture's own keys):" if same else
                             " (<span class=\"over\">not the same as those above</span>):")
                          + f"</p><pre>{esc(pretty_json(captured))}</pre>")
    rows.append(("Settings", settings_cell))

    rate = args.rate or "60"
    if capture is not None or (scenario and not scenario.startswith("builtin:")):
        header = csv_header(scenario)
        if "dt" in header:
            rate_text = (f"frame times from the file's <code>dt</code> column: "
                         f"{esc(frame_times(scenario))}")
        else:
            rate_text = f"{esc(rate)} Hz: each frame 1/{esc(rate)} s (the file has no dt column)"
    else:
        rate_text = f"{esc(rate)} Hz"
    rows.append(("Frame rate", rate_text))
    rows.append(("Target", esc(args.target or "not named")))
    if args.deny:
        rows.append(("Host APIs refused", esc(", ".join(args.deny))))

    if scenario and not scenario.startswith("builtin:"):
        materials = scenario_materials(scenario)
        if materials:
            items = "".join(
                f"<li><code>{esc(name)}</code>: from frame {first}, {count} "
                f"{'frame' if count == 1 else 'frames'}</li>"
                for name, first, count in materials[:MATERIALS_SHOWN])
            more = len(materials) - MATERIALS_SHOWN
            if more > 0:
                items += f"<li>and {more} more</li>"
            rows.append(("Materials", f"<ul class=\"examples\">{items}</ul>"))

    body = "".join(f"<tr><th scope=\"row\">{esc(k)}</th><td>{v}</td></tr>" for k, v in rows)
    return f"<section id=\"played\"><h2>What was played</h2><table class=\"facts\">{body}</table></section>"


def frame_times(path):
    """The median of a scenario's frame times, as a rate."""
    def times():
        for (text,) in scenario_rows(path, ("dt",)):
            t = number(text.strip())
            if not math.isnan(t):
                yield t
    median, count = sorted_value(times, lambda n: (n - 1) // 2)
    if not count:
        return "none"
    rate = f", {1.0 / median:.1f} Hz" if median > 0 else ""
    return f"median {median * 1000:.3f} ms{rate} ({count} frames)"


def csv_header(path):
    for row in csv_stream(path):
        return [name.strip() for name in row.keys()]
    return []


# --- the summary ----------------------------------------------------------------------------

SUMMARY_LINE = re.compile(r"^  (\S.*?)(?::\s+|\s{2,})(.*)$")


def parse_summary(text):
    """(title, [(heading, [(label, value, [examples])], table)]) from summary.txt as
    orrindale-host writes it: the summary, then a block for each line that is not indented (run
    B's comparison). table: [True] when the block holds the side-by-side table, else [] (a list,
    so that the block's tuple can be told as it is read); the report takes the table's cells from
    comparison.csv, not from the text."""
    title, blocks = "", []
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            title = line if not title else title
            blocks.append((line, [], []))
            continue
        if not blocks:
            blocks.append(("", [], []))
        rows, table = blocks[-1][1], blocks[-1][2]
        if " | " in line:
            table[:] = [True]
            continue
        if line.startswith("      ") and rows:
            rows[-1][2].append(line.strip())
            continue
        m = SUMMARY_LINE.match(line)
        if m:
            rows.append((m.group(1).strip(), m.group(2).strip(), []))
        else:
            rows.append((line.strip(), "", []))
    return title, blocks


def comparison_cells(out_dir):
    """The side-by-side table of run A and run B, from comparison.csv: the head, then a row per
    channel; empty when the run has none."""
    text = read_text(os.path.join(out_dir, "comparison.csv"))
    return list(csv.reader(text.splitlines())) if text else []


def summary_section(summary_text, out_dir):
    if summary_text is None:
        return ("<section id=\"summary\"><h2>Summary</h2><p class=\"missing\">The run left no "
                "summary.txt.</p></section>")
    _, blocks = parse_summary(summary_text)
    parts = []
    for n, (heading, rows, table) in enumerate(blocks):
        if n > 0:
            parts.append(f"<h3>{esc(heading)}</h3>")
        body = []
        for label, value, examples in rows:
            cell = esc(value)
            if examples:
                cell += "<ul class=\"examples\">" + "".join(
                    f"<li>{esc(e)}</li>" for e in examples) + "</ul>"
            body.append(f"<tr><th scope=\"row\">{esc(label)}</th><td>{cell}</td></tr>")
        if body:
            parts.append("<table class=\"facts\">" + "".join(body) + "</table>")
        if table:
            table = comparison_cells(out_dir)
        if table:
            # Run A and run B side by side, as the terminal shows them.
            head = "".join(f"<th>{esc(cell)}</th>" for cell in table[0])
            cells = "".join(
                "<tr>" + "".join((f"<th scope=\"row\">{esc(cell)}</th>" if i == 0 else
                                  f"<td class=\"num\">{esc(cell)}</td>")
                                 for i, cell in enumerate(row)) + "</tr>"
                for row in table[1:])
            parts.append(f"<table class=\"compared\"><thead><tr>{head}</tr></thead><tbody>"
                         f"{cells}</tbody></table>")
    return "<section id=\"summary\"><h2>Summary</h2>" + "".join(parts) + "</section>"


def suggested_section(out_dir, compared_name):
    """The settings that --suggest wrote into the run's folder and played run B with, as the file
    holds them, beside run B's results in the summary."""
    text = read_text(os.path.join(out_dir, "suggested.json"))
    if text is None:
        return ""
    where = f" (in <code>{esc(compared_name)}</code>)" if compared_name else ""
    return ("<section id=\"suggested\"><h2>Suggested settings</h2>"
            "<p>The settings that orrindale-host suggests against this run's jolts, "
            f"<code>suggested.json</code>, with which it played run B{where}: the comparison "
            "above holds run B's results.</p>"
            f"<pre>{esc(text.rstrip())}</pre></section>")


# --- the simulator that started this program -----------------------------------------------

CHILDREN = []  # the plots being drawn: they end with this program


def watch_the_simulator():
    """Ends this program, and the plot it draws, once the pipe from orrindale-host closes."""
    fd = None
    try:
        if os.environ.get("ORRINDALE_WATCH_HANDLE"):
            import msvcrt
            fd = msvcrt.open_osfhandle(int(os.environ["ORRINDALE_WATCH_HANDLE"]), os.O_RDONLY)
        elif os.environ.get("ORRINDALE_WATCH_FD"):
            fd = int(os.environ["ORRINDALE_WATCH_FD"])
    except (ValueError, OSError):
        fd = None
    if fd is None:
        return

    def wait():
        try:
            while os.read(fd, 4096):
                pass
        except OSError:
            pass
        for child in list(CHILDREN):
            try:
                child.kill()
            except OSError:
                pass
        os._exit(3)

    threading.Thread(target=wait, daemon=True).start()


# --- plots ----------------------------------------------------------------------------------

def run_plot(argv, png):
    """Runs plot-drive.py; the reason when it drew nothing."""
    if not os.path.exists(PLOT_SCRIPT):
        return f"plot-drive.py is not beside this program ({HERE})"
    try:
        child = subprocess.Popen([sys.executable, PLOT_SCRIPT] + argv, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except (OSError, subprocess.SubprocessError) as e:
        return f"plot-drive.py could not be run: {e}"
    CHILDREN.append(child)
    try:
        _, stderr = child.communicate(timeout=600)
    except subprocess.TimeoutExpired:
        child.kill()
        _, stderr = child.communicate()
    finally:
        CHILDREN.remove(child)
    if child.returncode == 0 and is_png(png):
        return None
    lines = [l for l in stderr.decode("utf-8", "replace").splitlines() if l.strip()]
    last = lines[-1].strip() if lines else f"exit status {child.returncode}"
    if "matplotlib" in last:
        return (f"plot-drive.py needs matplotlib, which this Python ({sys.executable}) has not: "
                f"{last}. On Debian: apt-get install python3-matplotlib, and run with "
                f"/usr/bin/python3")
    return f"plot-drive.py failed: {last}"


def figure(png, alt, caption):
    return (f"<figure><img src=\"{data_uri(png)}\" alt=\"{esc(alt)}\">"
            f"<figcaption>{caption}</figcaption></figure>")


def missing(text):
    return f"<p class=\"missing\">{esc(text)}</p>"


def plot_section(out_dir, tmp, title, compared, compared_name):
    telemetry = os.path.join(out_dir, "telemetry.csv")
    if not os.path.exists(telemetry):
        return ("<section id=\"plot\"><h2>The drive</h2>"
                + missing("No plot: the run left no telemetry.csv.") + "</section>")
    png = os.path.join(tmp, "drive.png")
    argv = [telemetry, png, "--title", title]
    run_b = os.path.join(compared, "telemetry.csv") if compared else ""
    if run_b and os.path.exists(run_b):
        argv += ["--compare", run_b]
    else:
        run_b = ""
    why = run_plot(argv, png)
    if why:
        body = missing(f"No plot of the drive: {why}.")
    else:
        overlay = (" Dashed: run B, the same drive with other settings (in "
                   f"<code>{esc(compared_name)}</code>), drawn over this run." if run_b else "")
        body = figure(png, "the drive plotted: heading, pitch and roll, angular rates, "
                           "accelerations, surface class and engine speed over the host's clock"
                      + (", with run B drawn over it" if run_b else ""),
                      "Heading, pitch and roll; angular rates; accelerations; surface class; "
                      "engine speed. Grey: idle records. Every jolt is marked at its panel's "
                      "edge, red past 4000 deg/s or 3 g, purple after a gap within them; the "
                      "five largest of a panel with their values, the rest counted in one label. "
                      "Small orange marks: values within the caps that the panel's scale clips."
                      + overlay)
    return f"<section id=\"plot\"><h2>The drive</h2>{body}</section>"


# --- spikes ---------------------------------------------------------------------------------

def journal_frame(line):
    """The frame a journal line was written in, or None."""
    parts = line.split("\t", 1)[0].split(" ")
    if len(parts) >= 2 and parts[0] == "frame" and parts[1].isdigit():
        return int(parts[1])
    return None


def journal_lines(path):
    """The journal's lines as they come, split where str.splitlines splits the whole text."""
    try:
        f = open(path, encoding="utf-8", errors="replace", newline="")
    except OSError:
        return
    with f:
        for line in f:
            yield from line.splitlines()


def calls_around(path, frames):
    """For each of frames, the journal from the first call of frame - CALLS_AROUND to the last
    of frame + CALLS_AROUND, with whatever came between frames (a mission start) in its place:
    two readings of the journal, the first for where each frame's calls are, the second for the
    lines asked for."""
    wanted = {f for frame in frames for f in range(frame - CALLS_AROUND, frame + CALLS_AROUND + 1)}
    first, last = {}, {}
    for i, line in enumerate(journal_lines(path)):
        k = journal_frame(line)
        if k in wanted:
            first.setdefault(k, i)
            last[k] = i
    spans = {}
    for frame in frames:
        present = [f for f in range(frame - CALLS_AROUND, frame + CALLS_AROUND + 1) if f in first]
        if present:
            spans[frame] = (min(first[f] for f in present), max(last[f] for f in present))
    calls = {frame: [] for frame in spans}
    # The frames whose calls each line asked for is among.
    asked = {}
    for frame, (begin, end) in spans.items():
        for i in range(begin, end + 1):
            asked.setdefault(i, []).append(frame)
    if asked:
        for i, line in enumerate(journal_lines(path)):
            for frame in asked.get(i, ()):
                calls[frame].append(line)
    return calls


def over(value, cap):
    return not abs(value) <= cap


def spikes(telemetry_rows):
    """(frame, time, column, text value) of each value past its cap, from the records."""
    for row in telemetry_rows:
        for field in RATE_FIELDS:
            if over(number(row.get(field, "")), RATE_CAP):
                yield row.get("frame", ""), row.get("time", ""), field, row.get(field, "")
        for field, _ in ACCEL_FIELDS:
            if over(number(row.get(field, "")), ACCEL_CAP):
                yield row.get("frame", ""), row.get("time", ""), field, row.get(field, "")


def spikes_with_causes(out_dir):
    """(frame, time, column, text value, rule, cause, key) of each jolting channel of each jolt
    frame: spikes.csv, in which orrindale-host told each rule and cause from the host's answers
    (an older one without the rules); each value past its cap, from the records alone, without
    rules or causes, from a run that left none."""
    path = os.path.join(out_dir, "spikes.csv")
    if os.path.exists(path):
        for row in csv_stream(path):
            yield (row.get("frame", ""), row.get("time", ""), row.get("column", ""),
                   row.get("value", ""), row.get("rule") or "", row.get("cause", ""),
                   row.get("key", ""))
        return
    for found in spikes(csv_stream(os.path.join(out_dir, "telemetry.csv"))):
        yield found + ("", "", "")


FIELD_NAMES = {**{field: f"{field} (deg/s)" for field in RATE_FIELDS},
               **{field: f"{field} ({axis}, m/s²)" for field, axis in ACCEL_FIELDS}}


def spike_value(field, value):
    """A spike's value as the summary rounds it: a rate to whole deg/s, an acceleration to a
    tenth of a m/s², with its g; a value that is no number as the record sent it."""
    v = number(value)
    if not math.isfinite(v):
        return esc(value)
    if field not in dict(ACCEL_FIELDS):
        return esc(f"{v:.0f}")
    return esc(f"{v:.1f}") + f" <span class=\"note\">({esc(f'{v / STANDARD_GRAVITY:.1f}')} g)</span>"


ENTRY_PREFIX = "TiltruneMI_"  # of every entry point of the motion library


def call_line(line, spike_frame):
    """A journal line on one line of the calls cell: its frame's number for the frame and time
    before it, the entry point without ENTRY_PREFIX (the calls of the spike's own frame in
    bold), tabs as two blanks."""
    where, _, rest = line.partition("\t")
    frame = journal_frame(line)
    if rest.startswith(ENTRY_PREFIX):
        rest = rest[len(ENTRY_PREFIX):]
    text = (str(frame) if frame is not None else where) + "  " + rest.replace("\t", "  ")
    return f"<strong>{esc(text)}</strong>" if frame == spike_frame else esc(text)


def spikes_section(out_dir):
    head = ("<section id=\"spikes\"><h2>Jolts</h2>"
            "<p>Each channel that jolted in a frame, its value as the record sent it: every "
            f"angular rate past 4000 deg/s and acceleration past 3 g ({ACCEL_CAP:.2f} m/s², "
            f"1 g being {STANDARD_GRAVITY} m/s²), every value that is not a number, and the values "
            "within them that jolted after a gap (in purple). Each with its rule "
            "(<code>wrap</code>: an angle wrapped; <code>gap</code>: the first frame after a gap; "
            "<code>jump</code>: any other jolt past the caps), its cause, told from the host's "
            "answers, and the key of the plug-in's settings that would remove it; with the calls "
            f"into the motion library {CALLS_AROUND} frames before and after, one a line after its "
            f"frame's number (each entry point's name without its {ENTRY_PREFIX}), those of the "
            "jolt's own frame in bold.</p>")
    shown_spikes, more = [], 0
    for found in spikes_with_causes(out_dir):
        if len(shown_spikes) == SPIKE_ROWS:
            more += 1
        else:
            shown_spikes.append(found)
    calls = calls_around(os.path.join(out_dir, "library-journal.txt"),
                         {int(frame) for frame, *_ in shown_spikes if frame.isdigit()})
    body = []
    for frame, time, field, value, rule, cause, key in shown_spikes:
        around = calls.get(int(frame), []) if frame.isdigit() else []
        calls_html = ("\n".join(call_line(line, int(frame)) for line in around) if around
                      else "(none in the journal)")
        cap = RATE_CAP if field in RATE_FIELDS else ACCEL_CAP
        shade = "over" if over(number(value), cap) else "within"
        body.append(f"<tr><td class=\"num\">{esc(frame)}</td><td class=\"num\">{esc(time)}</td>"
                    f"<td class=\"field\">{esc(FIELD_NAMES.get(field, field))}</td>"
                    f"<td class=\"num {shade}\">{spike_value(field, value)}</td>"
                    f"<td class=\"rule\">{esc(rule or '–')}</td>"
                    f"<td class=\"cause\">{esc(cause or 'not known')}</td><td><code>{esc(key)}</code></td>"
                    f"<td class=\"calls\"><pre>{calls_html}</pre></td></tr>")
    if not body:
        return head + "<p>None: no record jolted.</p></section>"
    source = "spikes.csv" if os.path.exists(os.path.join(out_dir, "spikes.csv")) else "telemetry.csv"
    tail = f"<p>and {more} more, in {source}.</p>" if more > 0 else ""
    return (head + "<table class=\"spikes\"><thead><tr><th>frame</th><th>time (s)</th><th>field</th>"
            "<th>value</th><th>rule</th><th>cause</th><th>removed by</th>"
            "<th>library calls around it</th></tr></thead><tbody>" + "".join(body)
            + "</tbody></table>" + tail + "</section>")


# --- the library's send times (captures) ---------------------------------------------------

class TimedSends(SendTimes):
    """The send times of a CSV with frame and send_ns, read as they come, and the first sends
    over 1 ms, with how many there are."""

    def __init__(self, path):
        super().__init__()
        self.path = path
        self.slow, self.slow_count = [], 0
        for row in csv_stream(path):
            text = (row.get("send_ns") or "").strip()
            if not text:
                continue
            try:
                ns = int(text)
            except ValueError:
                continue
            self.add(ns)
            if ns > SLOW_SEND_NS:
                self.slow_count += 1
                if len(self.slow) < SLOW_ROWS:
                    self.slow.append((row.get("frame", ""), row.get("time", ""), ns))


def send_times(out_dir, scenario, capture):
    """The TimedSends of the CSV with frame and send_ns, or None."""
    candidates = [os.path.join(out_dir, "send-times.csv")]
    if capture is not None:
        candidates.append(scenario)
    for path in candidates:
        if "send_ns" in csv_header(path):
            return TimedSends(path)
    return None


def micros(ns):
    """As the summary writes it."""
    return f"{ns / 1000.0:.1f} µs"


def send_section(out_dir, tmp, scenario, capture):
    timed = send_times(out_dir, scenario, capture)
    if timed is None:
        if capture is None:
            return ""
        return ("<section id=\"send-times\"><h2>The library's send time</h2>"
                + missing("The capture holds no send times.") + "</section>")
    head = ("<section id=\"send-times\"><h2>The library's send time</h2>"
            "<p>How long each <code>TiltruneMI_SendTelemetry</code> call took in the engine, "
            "as the capture measured it. A library that blocks makes the game stutter.</p>")
    if not timed.count:
        return head + "<p>No send was timed.</p></section>"
    slow, slow_count = timed.slow, timed.slow_count
    stats = [("sends timed", str(timed.count)), ("median", timed.percentile_text(50)),
             ("99th percentile", timed.percentile_text(99)), ("maximum", micros(timed.largest)),
             ("over 1 ms", f"{slow_count} " + ("frame" if slow_count == 1 else "frames"))]
    table = ("<table class=\"facts\">" + "".join(
        f"<tr><th scope=\"row\">{esc(k)}</th><td class=\"num\">{esc(v)}</td></tr>"
        for k, v in stats) + "</table>")
    png = os.path.join(tmp, "send-times.png")
    why = run_plot(["--send-times", timed.path, png, "--title",
                    "TiltruneMI_SendTelemetry, as timed in the engine"], png)
    chart = (missing(f"No chart of the send times: {why}.") if why else
             figure(png, "the library's send time per frame, with its median, 99th percentile "
                         "and maximum", "Send time per frame in microseconds, on a log scale; "
                                        "the 1 ms line in red."))
    slow_table = ""
    if slow:
        rows = "".join(f"<tr><td class=\"num\">{esc(f)}</td><td class=\"num\">{esc(t)}</td>"
                       f"<td class=\"num over\">{esc(micros(ns))}</td></tr>"
                       for f, t, ns in slow)
        more = slow_count - len(slow)
        slow_table = ("<h3>Frames whose send took over 1 ms</h3><table><thead><tr><th>frame</th>"
                      "<th>time (s)</th><th>send</th></tr></thead><tbody>" + rows
                      + "</tbody></table>"
                      + (f"<p>and {more} more, in {esc(os.path.basename(timed.path))}.</p>"
                         if more > 0 else ""))
    return head + table + chart + slow_table + "</section>"


# --- window and scope shots ----------------------------------------------------------------

SHOT = re.compile(r"^(window|scope)-(\d+)\.png$")


def shots_section(out_dir):
    shots = []
    try:
        names = sorted(os.listdir(out_dir))
    except OSError:
        names = []
    for name in names:
        m = SHOT.match(name)
        if m and is_png(os.path.join(out_dir, name)):
            shots.append((int(m.group(2)), 0 if m.group(1) == "window" else 1, m.group(1), name))
    if not shots:
        return ""
    # The time of each frame shot, as the records have it (the last record of the frame).
    shot_frames = {str(frame) for frame, _, _, _ in shots}
    times = {row.get("frame"): row.get("time") for row in
             csv_stream(os.path.join(out_dir, "telemetry.csv")) if row.get("frame") in shot_frames}
    # One row per frame: the window and the scope of the same moment side by side.
    groups = {}
    for frame, order, kind, name in sorted(shots):
        groups.setdefault(frame, []).append((kind, name))
    parts = []
    for frame, taken in groups.items():
        when = f"frame {frame}" + (f", t {times[str(frame)]} s" if str(frame) in times else "")
        figures = []
        for kind, name in taken:
            what = "the plug-in's debug window" if kind == "window" else "the telemetry scope"
            caption = f"{esc(what.capitalize())} at {esc(when)} (<code>{esc(name)}</code>)"
            fig = figure(os.path.join(out_dir, name), f"{what} at {when}", caption)
            rows = read_text(os.path.join(out_dir, name[:-4] + ".txt"))
            if rows:
                fig += ("<details><summary>its rows as text</summary>"
                        f"<pre>{esc(rows.rstrip())}</pre></details>")
            figures.append(f"<div class=\"shot\">{fig}</div>")
        parts.append(f"<h3>{esc(when.capitalize())}</h3><div class=\"shots\">"
                     + "".join(figures) + "</div>")
    heading = "Window and scope shots" if any(kind == "scope" for _, _, kind, _ in shots) \
        else "Window shots"
    return f"<section id=\"shots\"><h2>{heading}</h2>" + "".join(parts) + "</section>"


# --- the plug-in's log ----------------------------------------------------------------------

LOG_HEAD = re.compile(r"^(.{20,}?) (\S+)\s+(INFO|WARNING|ERROR|PROBLEM)\s+(.*)$")


def parse_log(text):
    """(phase, source, level, text) of each message in host.log other than the host's own
    reports; continuation lines join their message."""
    messages = []
    for line in text.splitlines():
        if line.startswith(" ") and messages:
            if messages[-1] is None:
                continue  # a host line's own
            phase, source, level, body = messages[-1]
            messages[-1] = (phase, source, level, body + "\n" + line.strip())
            continue
        m = LOG_HEAD.match(line)
        if m and (m.group(2) != "host" or m.group(3) == "PROBLEM"):
            messages.append((m.group(1).strip(), m.group(2), m.group(3), m.group(4)))
        elif line.strip():
            messages.append(None)  # a host line: ends a message
    return [m for m in messages if m is not None]


def breakable(text):
    """Text for a message cell: a path may break after each separator, not inside a name."""
    return esc(text).replace("/", "/<wbr>").replace("\\", "\\<wbr>")


def log_table(messages, limit):
    # Fixed columns for where, from and level, so that a long message cannot squeeze them until
    # their words break; the message takes the rest of the width.
    rows = "".join(
        f"<tr class=\"{esc(level.lower())}\"><td>{esc(phase)}</td><td>{esc(source)}</td>"
        f"<td>{esc(level)}</td><td><pre>{breakable(body)}</pre></td></tr>"
        for phase, source, level, body in messages[:limit])
    more = len(messages) - limit
    return ("<table class=\"log\"><colgroup><col class=\"where\"><col class=\"from\">"
            "<col class=\"level\"><col></colgroup>"
            "<thead><tr><th>where</th><th>from</th><th>level</th><th>message</th></tr>"
            "</thead><tbody>" + rows + "</tbody></table>"
            + (f"<p>and {more} more, in host.log.</p>" if more > 0 else ""))


def log_section(out_dir):
    text = read_text(os.path.join(out_dir, "host.log"))
    head = "<section id=\"log\"><h2>The plug-in's log</h2>"
    if text is None:
        return head + missing("The run left no host.log.") + "</section>"
    messages = parse_log(text)
    serious = [m for m in messages if m[2] != "INFO"]
    parts = [head]
    if serious:
        parts.append("<h3>Warnings, errors and host problems</h3>" + log_table(serious, LOG_LINES))
    else:
        parts.append("<p>No warnings, no errors, no host problems.</p>")
    parts.append("<h3>Every message, in order</h3>"
                 + (log_table(messages, LOG_LINES) if messages else "<p>None.</p>"))
    return "".join(parts) + "</section>"


# --- the page -------------------------------------------------------------------------------

def build(args):
    out_dir = args.out_dir
    scenario = args.scenario or ""
    capture = None if scenario.startswith("builtin:") or not scenario else read_capture(scenario)
    summary_text = read_text(os.path.join(out_dir, "summary.txt"))
    title_line = parse_summary(summary_text)[0] if summary_text else ""
    name = scenario if scenario.startswith("builtin:") else os.path.basename(scenario)
    plugin_name = os.path.basename(args.plugin or "") or "the plug-in"
    plot_title = shown(f"{name}, {plugin_name}")
    with tempfile.TemporaryDirectory(prefix=".drive-report-", dir=out_dir) as tmp:
        sections = [
            played_section(args, capture),
            summary_section(summary_text, out_dir),
            suggested_section(out_dir, args.compared_name or args.compared),
            plot_section(out_dir, tmp, plot_title, args.compared,
                         args.compared_name or args.compared),
            spikes_section(out_dir),
            send_section(out_dir, tmp, scenario, capture),
            shots_section(out_dir),
            log_section(out_dir),
        ]
    heading = "Capture replayed" if capture is not None else "Drive report"
    files = ", ".join(n for n in ("summary.txt", "telemetry.csv", "library-journal.txt",
                                  "host.log", "send-times.csv", "suggested.json")
                      if os.path.exists(os.path.join(out_dir, n)))
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            f"<title>{esc(heading)}: {esc(name)}</title><style>{STYLE}</style></head><body>"
            f"<header><h1>{esc(heading)}: {esc(name)}</h1>"
            f"<p class=\"lead\">{esc(title_line)}</p></header>"
            + "".join(s for s in sections if s)
            + f"<footer>Written by orrindale-host from the files of this run: {esc(files)}."
            "</footer></body></html>\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--scenario", default="")
    parser.add_argument("--plugin", default="")
    parser.add_argument("--plugin-version", default="")
    parser.add_argument("--rate", default="")
    parser.add_argument("--target", default="")
    parser.add_argument("--started", default="")
    parser.add_argument("--deny", action="append", default=[])
    parser.add_argument("--settings", default="")
    parser.add_argument("--settings-given", default="")
    parser.add_argument("--settings-copy", default="")
    parser.add_argument("--settings-where", default="")
    parser.add_argument("--compared", default="")
    parser.add_argument("--compared-name", default="")
    args = parser.parse_args()
    watch_the_simulator()

    page = build(args)
    final = os.path.join(args.out_dir, "report.html")
    part = final + ".part"
    with open(part, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    os.replace(part, final)
    return 0


if __name__ == "__main__":
    sys.exit(main())
