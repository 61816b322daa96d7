#!/usr/bin/env python3
"""Runs orrindale-host as a user does and checks its exit status, what it says and what it leaves.

    check_runs.py CASE WORK HOST ARGS...

WORK is a folder of this case's own (emptied first); HOST the simulator's command, its parts
joined by '|' (the emulator first under Wine, the simulator last). The cases:

  exit-status PLUGIN BARE
        PLUGIN has settings that enable the platform, BARE no settings.json. A copy of the
        simulator without its recorder beside it, where the plug-in loads no motion library:
        exit 3 with the reason when the settings enable the platform ("enabled" present and not
        null, false included), 0 when they do not; with --compare the graver of the two runs in
        the order 2, 1, 3, 0. The real simulator: 0.
  replay-status PLUGIN CAPTURE OTHER
        the exit status of a replay of CAPTURE, whose settings are those beside PLUGIN: 4 when
        its records differ from the captured ones (said on standard error) or the capture is
        damaged, 0 when they are the same or are replayed with the settings OTHER (run B of
        --compare among them); 2 for a version it does not read and a count past its bound;
        with --compare the first of the pair in 2, 1, 3, 4, 0.
  messages PLUGIN
        the plug-in's warnings on standard error with --quiet as without it, the summary's
        counts in the singular for one, and --version.
  user-files PLUGIN
        a plug-in installed in the folder the simulator gives a named settings file in keeps its
        own settings.json, with and without --settings and --compare.
  commit PLUGIN
        a run whose files cannot all take their names leaves the earlier run's whole, run B's
        and the settings copies of --settings and --compare among them; a run B whose files
        cannot leaves run A's committed; an earlier version's NAME.earlier files stay.
  command-line PLUGIN
        an option's value that is missing or begins with -- is refused, naming the option and
        the value, and nothing is made; a folder named so is given as ./--NAME, and after --
        every argument is the plug-in file; the paths the simulator prints and writes in its
        summary and log are absolute and lexically normal, however they were given.
  folder-names PLUGIN_FILE SCENARIO MODE
        the plug-in file with its settings.json, the scenario and the output folder in folders
        named "Jürgen" and "日本語表示": the plug-in finds its settings, connects and sends the
        records that it sends in a folder with a plain name, also with --settings (a component
        folder of its own in the output folder). MODE: utf8, the folder handed to the plug-in as
        UTF-8; ansi:CODE_PAGE, handed in the ANSI code page (--ansi-path, Windows), which the
        test's environment pins through LC_ALL: a name with a form in it plays, one without is
        refused with a message, the output folder left as it was.
  every-file LANGUAGE PLUGIN_FILE SHOT_HOST WRITER
        --out, --scenario, --settings, --compare's FILE, the plug-in's folder and its capture
        folder each named in LANGUAGE (german: "Jürgen Übung", japanese: "東京 テスト"): two
        runs compared with their reports, window shots (SHOT_HOST: the simulator's command with
        a display of its own), and the replay of a capture that the plug-in wrote in its folder
        each leave every file they write, and nothing else; each report's Settings row names
        the file as the summary does, and how it was chosen ("beside the plug-in", "given with
        --settings", "given with --compare"). Run B's report that cannot be written (WRITER, a
        stand-in for the report's writer, makes a folder in its place) fails the run, exit 1,
        naming the page in UTF-8.

Exits 1 with one line per mismatch.
"""

import glob
import html
import json
import math
import os
import re
import shutil
import subprocess
import sys

failures = []
GERMAN = "J\u00fcrgen"
JAPANESE = "\u65e5\u672c\u8a9e\u8868\u793a"
# The characters of each name that have no form in a code page, the first one named.
FORMS = {"1252": {GERMAN: None, JAPANESE: "\u65e5"}, "932": {GERMAN: "\u00fc", JAPANESE: None}}
ENABLED = '{ "Karvoss": { "enabled": true, "surface": true, "velocity": true, ' \
          '"heaveswaysurge": true, "telemetry": "Default", "capture": "captures" } }\n'


def fail(text):
    failures.append(text)


def play(host, args, status, timeout=None, cwd=None):
    """What host says, run with args; it must exit with status (within timeout seconds, when
    given: a run that would hang fails instead)."""
    try:
        run = subprocess.run(host + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=timeout, cwd=cwd)
    except subprocess.TimeoutExpired:
        fail(f"{' '.join(args)} did not end within {timeout} s")
        return "", ""
    # The Windows runtime writes CR LF to a text stream; the plug-in's messages may hold a path
    # in the ANSI code page.
    out = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    err = run.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    if run.returncode != status:
        fail(f"{' '.join(args)} exited with {run.returncode}, not {status}: {err}")
    return out, err


def read(path, mode="r"):
    try:
        if mode == "rb":
            with open(path, mode) as f:
                return f.read()
        with open(path, encoding="utf-8", errors="replace", newline="") as f:
            return f.read()
    except OSError:
        fail(f"no {path}")
        return "" if mode == "r" else b""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def exit_status(work, host, plugin, bare):
    # The simulator alone, as a copy of the executable without the recorder's folder beside it.
    alone = os.path.join(work, "alone")
    os.makedirs(alone)
    shutil.copy(host[-1], alone)
    lone = host[:-1] + [os.path.join(alone, os.path.basename(host[-1]))]
    off = os.path.join(work, "off.json")
    write(off, '{ "Karvoss": { "enabled": null, "surface": true } }\n')
    false = os.path.join(work, "false.json")
    write(false, '{ "Karvoss": { "enabled": false } }\n')
    not_json = os.path.join(work, "not-json.json")
    write(not_json, '{ "Karvoss": \n')
    # The settings file as the simulator names it: under Wine on drive Z:.
    beside = re.escape(os.path.basename(os.path.dirname(plugin))) + r"[/\\]settings\.json"
    why = (r"no record reached the motion library, though the settings \([^\n]*" + beside +
           r", beside the plug-in\) enable the platform \(\"enabled\" in \"Karvoss\"\):\n"
           r"  the plug-in logged ERROR at StartComponent: Can not connect to Karvoss platform\.\n")
    frames = ["--frames", "30"]

    def out(name):
        return ["--quiet", "--out", os.path.join(work, name)] + frames

    # (what, command, arguments, exit status, the reason said, a regular expression, or None for
    # no reason at all)
    cases = [
        ("enabled, no library", lone, out("a") + [plugin], 3, "orrindale-host: " + why),
        ("no settings", lone, out("b") + [bare], 0, None),
        ("\"enabled\": null", lone, out("c") + ["--settings", off, plugin], 0, None),
        ("\"enabled\": false", lone, out("d") + ["--settings", false, plugin], 3,
         "orrindale-host: no record reached the motion library, though the settings"),
        ("run B not enabled", lone, out("e") + ["--compare", off, plugin], 3,
         "orrindale-host: " + why),
        ("run B enabled", lone, out("f") + ["--compare", false, bare], 3,
         "orrindale-host: run B: no record reached the motion library, though the settings"),
        ("run B not JSON", lone, out("g") + ["--compare", not_json, plugin], 2,
         "orrindale-host: --compare: [^\n]*not-json\\.json: not JSON"),
        ("with the recorder", host, out("h") + [plugin], 0, None),
    ]
    # Run B cannot write: a file where its folder would be.
    write(os.path.join(work, "i", "compared"), "a file of the user's\n")
    cases.append(("run B fails", lone, out("i") + ["--compare", off, plugin], 1,
                  "orrindale-host: run B: cannot create [^\n]*compared"))
    for what, command, args, status, said in cases:
        _, err = play(command, args, status)
        if said is None and "no record reached" in err:
            fail(f"{what}: a reason for no record, where none is wanted: {err}")
        if said is not None and not re.search(said, err):
            fail(f"{what}: standard error lacks {said!r}: {err}")
        # Played through: the results are there, whatever the status says of the records.
        summary = os.path.join(args[args.index("--out") + 1], "summary.txt")
        if status in (0, 3) and not os.path.exists(summary):
            fail(f"{what}: no {summary}")
    summary = read(os.path.join(work, "a", "summary.txt"))
    if "records sent      0 (running 0, idle 0)\n" not in summary:
        fail(f"enabled, no library: the summary does not say that none was sent:\n{summary}")
    if not re.search(r"^  plug-in log       \d+ info, 0 warnings, 1 error\n", summary, re.M):
        fail(f"enabled, no library: the log's counts are not '0 warnings, 1 error':\n{summary}")
    if read(os.path.join(work, "i", "compared")) != "a file of the user's\n":
        fail("run B fails: the user's file named compared was changed")


def replay_status(work, host, plugin, capture, other):
    import check_capture  # the variants of a capture, beside this script
    text = read(capture)
    files = {}
    for name, made in [("as-captured", text), ("differs", check_capture.differs(text)),
                       ("holed", check_capture.holed(text)),
                       ("version-3", text.replace("# Orrindale capture 1", "# Orrindale capture 3", 1)),
                       ("starts", check_capture.with_field(text, 2, "mission_starts", "2000000000"))]:
        files[name] = os.path.join(work, name + ".csv")
        write(files[name], made)
    lone = os.path.join(work, "alone")
    os.makedirs(lone)
    shutil.copy(host[-1], lone)
    lone = host[:-1] + [os.path.join(lone, os.path.basename(host[-1]))]
    not_json = os.path.join(work, "not-json.json")
    write(not_json, '{ "Karvoss": \n')
    differs = ("orrindale-host: the replay with the capture's own settings sent other records than "
               "those captured: frame 3, yaw: captured 0.2268928, replayed 0.22689279913902283\n")
    damaged = (r"orrindale-host: [^\n]*holed\.csv: a damaged capture: frames 3 to 4 missing without "
               r"catch-up rows; the end line counts 7 frames written, 0 dropped, where the rows hold "
               r"5 and skip 2; after a hole")

    def out(name, scenario, *more):
        return ["--quiet", "--out", os.path.join(work, name), "--scenario", files[scenario]] + \
            list(more) + [plugin]

    # (what, command, arguments, exit status, what standard error says: a regular expression,
    # or None for nothing about the replay's verdict)
    cases = [
        ("as captured", host, out("a", "as-captured"), 0, None),
        ("differs", host, out("b", "differs"), 4, re.escape(differs)),
        ("differs, other settings", host, out("c", "differs", "--settings", other), 0, None),
        ("damaged", host, out("d", "holed"), 4, damaged),
        ("damaged, other settings", host, out("e", "holed", "--settings", other), 4, damaged),
        ("run B differs by design", host, out("f", "as-captured", "--compare", other), 0, None),
        ("differs, run B played", host, out("g", "differs", "--compare", other), 4, re.escape(differs)),
        ("differs, run B fails", host, out("h", "differs", "--compare", other), 1,
         "orrindale-host: run B: cannot create [^\n]*compared"),
        ("differs, run B not JSON", host, out("i", "differs", "--compare", not_json), 2,
         "orrindale-host: --compare: [^\n]*not-json\\.json: not JSON"),
        ("differs, no record reached the library", lone, out("j", "differs"), 3,
         "orrindale-host: no record reached the motion library"),
        ("version 3", host, out("k", "version-3"), 2,
         r"^orrindale-host: [^\n]*version-3\.csv:1:21: capture version 3; this simulator reads 1 "
         r"and 2\n$"),
        ("mission starts past the bound", host, out("l", "starts"), 2,
         r"^orrindale-host: [^\n]*starts\.csv:14:15: mission_starts: 2000000000 is above 1000, the "
         r"most a scenario may ask for\n$"),
    ]
    # Run B cannot write: a file where its folder would be.
    write(os.path.join(work, "h", "compared"), "a file of the user's\n")
    for what, command, args, status, said in cases:
        # Past its bound a count is refused at once; without the bound, this one hangs the run.
        _, err = play(command, args, status, 300 if what.startswith("mission starts") else None)
        if said is None and ("sent other records" in err or "damaged" in err):
            fail(f"{what}: a verdict where none is wanted: {err}")
        if said is not None and not re.search(said, err):
            fail(f"{what}: standard error lacks {said!r}: {err}")
    summary = read(os.path.join(work, "c", "summary.txt"))
    if not re.search(r"^  records as captured: \d+ of 7; the first to differ: frame ", summary, re.M):
        fail(f"differs, other settings: the summary does not name the difference:\n{summary}")


def user_files(work, host, plugin):
    # A plug-in installed in the folder the simulator gives a plug-in of --settings, inside
    # --out: a run without --settings plays it and leaves its settings.json as it was.
    out = os.path.join(work, "out")
    component = os.path.join(out, "component")
    os.makedirs(component)
    shutil.copy(plugin, component)
    write(os.path.join(component, "settings.json"), ENABLED)
    play(host, ["--quiet", "--frames", "30", "--out", out,
                os.path.join(component, os.path.basename(plugin))], 0)
    if read(os.path.join(component, "settings.json")) != ENABLED:
        fail("a plug-in's own settings.json in OUT/component was removed or changed")
    # With a named settings file the run would give it to the plug-in in that very folder: refused
    # before anything is written, for run A's folder and for run B's.
    named = os.path.join(work, "named.json")
    write(named, '{ "Karvoss": { "enabled": null } }\n')
    compared = os.path.join(out, "compared", "component")
    os.makedirs(compared)
    shutil.copy(plugin, compared)
    write(os.path.join(compared, "settings.json"), ENABLED)
    for option, folder in (("--settings", component), ("--compare", compared)):
        _, err = play(host, ["--quiet", "--frames", "30", "--out", out, option, named,
                             os.path.join(folder, os.path.basename(plugin))], 2)
        said = (f"orrindale-host: {option}: the plug-in lives in [^\n]*component, where the run "
                "would give it the file as settings.json in place of its own; choose another --out\n")
        if not re.fullmatch(said, err):
            fail(f"{option} into the plug-in's folder: standard error is not {said!r}: {err!r}")
        if read(os.path.join(folder, "settings.json")) != ENABLED:
            fail(f"{option}: a plug-in's own settings.json in {folder} was replaced")


def commit(work, host, plugin):
    # A run whose files cannot all take their names leaves the earlier run's as they were, or
    # takes every name: never half a set.
    earlier = {name: f"{name}, left by an earlier run\n" for name in
               ("host.log", "telemetry.csv", "library-journal.txt", "summary.txt", "spikes.csv")}
    # (what, how the output folder is readied, the one thing that stops the commit, which must
    # stay as it was, and what the simulator says)
    def folder_of_the_name(out):
        os.remove(os.path.join(out, "library-journal.txt"))
        os.makedirs(os.path.join(out, "library-journal.txt", "full"))
        return os.path.join(out, "library-journal.txt", "full")

    def link_to_nothing(out):
        os.remove(os.path.join(out, "host.log"))
        os.symlink(os.path.join(out, "nowhere"), os.path.join(out, "host.log"))
        return os.path.join(out, "host.log")

    cases = [
        ("a folder named as the journal", folder_of_the_name,
         r"cannot write [^\n]*library-journal\.txt: something other than a file is there"),
    ]
    if len(host) == 1:  # a link that Wine would follow is a Linux test
        cases.append(("a link to nothing named as the log", link_to_nothing,
                      r"cannot write [^\n]*host\.log: something other than a file is there"))
    for case, ready, said in cases:
        out = os.path.join(work, re.sub(r"\W+", "-", case))
        for name, text in earlier.items():
            write(os.path.join(out, name), text)
        kept = ready(out)
        # The run fails at its commit, and nothing changes.
        _, err = play(host, ["--quiet", "--frames", "30", "--out", out, plugin], 1)
        if not re.search("orrindale-host: " + said + "\n", err):
            fail(f"{case}: standard error lacks {said!r}: {err}")
        if not os.path.lexists(kept):
            fail(f"{case}: {kept} was removed")
        for name, text in earlier.items():
            path = os.path.join(out, name)
            if os.path.isfile(path) and not os.path.islink(path) and read(path) != text:
                fail(f"{case}: the earlier {name} was changed or removed")
        left = [f for f in os.listdir(out) if f.endswith((".part", ".earlier")) or
                f == ".orrindale-work"]
        if left:
            fail(f"{case}: left behind: {left}")

    # The NAME.earlier files that an earlier version of the simulator could leave are a user's
    # now: they neither stop a run nor are removed by it.
    out = os.path.join(work, "earlier-version")
    for name, text in earlier.items():
        write(os.path.join(out, name), text)
        write(os.path.join(out, name + ".earlier"), text)
    play(host, ["--quiet", "--frames", "30", "--out", out, plugin], 0)
    for name, text in earlier.items():
        if read(os.path.join(out, name + ".earlier")) != text:
            fail(f"an earlier version's {name}.earlier was changed or removed")
        if read(os.path.join(out, name)) == text:
            fail(f"the run did not replace the earlier {name}")

    # With --settings and --compare: the pair is committed as one, or run B fails alone. Run A's
    # files that cannot take their names leave the earlier pair whole; run B's leave run A's
    # committed and the earlier run B's whole.
    out = os.path.join(work, "pair")
    settings = [os.path.join(work, f"settings-{n}.json") for n in range(4)]
    for n, path in enumerate(settings):
        write(path, '{ "Karvoss": { "enabled": null, "unwrap_angles": %s }, "file": %d }\n'
              % ("true" if n % 2 else "false", n))
    pair = ["--quiet", "--out", out, "--settings", settings[0], "--compare", settings[1]]
    play(host, pair + ["--frames", "30", plugin], 0)
    earlier = tree(out)
    if os.path.join("component", "settings.json") not in earlier or \
            os.path.join("compared", "component", "settings.json") not in earlier:
        fail(f"the pair: no settings copies in {sorted(earlier)}")
    pair = ["--quiet", "--out", out, "--settings", settings[2], "--compare", settings[3]]
    for blocked, ran_b in ((os.path.join(out, "spikes.csv"), False),
                           (os.path.join(out, "compared", "spikes.csv"), True)):
        os.remove(blocked)
        os.makedirs(os.path.join(blocked, "full"))
        before = tree(out)
        play(host, pair + ["--frames", "40", plugin], 1)
        shutil.rmtree(blocked)
        now = tree(out)
        for name in sorted(set(before) | set(now)):
            if ran_b and not name.startswith("compared" + os.sep):
                continue
            if before.get(name) != now.get(name):
                fail(f"the pair, run {'B' if ran_b else 'A'} not committed: {name} is not the "
                     "earlier run's")
        if ran_b and now.get("summary.txt") == before.get("summary.txt"):
            fail("the pair, run B not committed: run A's summary is the earlier one")
        if os.path.exists(os.path.join(out, ".orrindale-work")):
            fail(f"the pair, run {'B' if ran_b else 'A'} not committed: the work folder is left")
        write(blocked, "in its place again\n")


def tree(top):
    """Every file below top, by its path from top, with its bytes."""
    files = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, top)] = f.read()
    return files


def messages(work, host, plugin):
    warning = ("orrindale-host: the plug-in logged WARNING at StartComponent: API MissionAPI "
               "version 2 was not initialized. Component 'Orrindale' will not work correctly.\n")
    for quiet in ([], ["--quiet"]):
        out, err = play(host, quiet + ["--deny", "MissionAPI", "--frames", "30", "--out",
                                       os.path.join(work, "quiet" if quiet else "loud"), plugin], 0)
        if err.count(warning) != 1:
            fail(f"{quiet}: the plug-in's warning is not on standard error once: {err!r}")
        if quiet and out:
            fail(f"--quiet: something on standard output: {out!r}")
        if not quiet and not re.search(r"^  plug-in log       \d+ info, 1 warning, 0 errors\n",
                                       out, re.M):
            fail(f"the summary's counts are not '1 warning, 0 errors': {out!r}")
    out, err = play(host, ["--version", plugin], 0)
    shown = re.fullmatch(r"orrindale-host (\d+\.\d+\.\d+)\n(.+): Orrindale 999\.999\.999\n", out)
    if not shown or not shown.group(2).endswith(os.path.basename(plugin)) or err:
        fail(f"--version PLUGIN: {out!r}, {err!r}")
    out, err = play(host, ["--version"], 0)
    if not re.fullmatch(r"orrindale-host \d+\.\d+\.\d+\n", out) or err:
        fail(f"--version: {out!r}, {err!r}")


def command_line(work, host, plugin):
    # Run in a folder of their own, where a value taken as a folder's name would be made.
    here = os.path.join(work, "here")
    os.makedirs(here)
    settings = os.path.join(os.path.dirname(plugin), "settings.json")
    hint = r" \(a file or folder whose name begins with -- is given as \./{0}\)"
    refused = [
        (["--compare", "--out", "om", plugin],
         r"--compare needs a value, not the option '--out'" + hint.format("--out")),
        (["--out", "--quiet", plugin], r"--out needs a value, not the option '--quiet'" + hint.format("--quiet")),
        (["--settings", "--", plugin], r"--settings needs a value, not the option '--'" + hint.format("--")),
        (["--frames", "--rate", "30", plugin], r"--frames needs a value, not the option '--rate'" +
         hint.format("--rate")),
        ([plugin, "--out"], r"--out needs a value"),
        (["--", plugin, "--quiet"], rf"one plug-in file only; '--quiet' is a second"),
    ]
    for args, said in refused:
        _, err = play(host, args, 2, cwd=here)
        if not re.fullmatch(f"orrindale-host: {said}; see --help\n", err):
            fail(f"{' '.join(args)}: standard error is not {said!r}: {err!r}")
        if os.listdir(here):
            fail(f"{' '.join(args)}: refused, but made {os.listdir(here)}")
            shutil.rmtree(here)
            os.makedirs(here)
    # A folder and a plug-in whose names begin with --, and paths given with . and .. in them.
    component = os.path.join(here, "--component")
    os.makedirs(component)
    shutil.copy(plugin, component)
    shutil.copy(settings, component)
    name = os.path.basename(plugin)
    play(host, ["--quiet", "--frames", "30", "--out", "./--quiet", plugin], 0, cwd=here)
    if not os.path.exists(os.path.join(here, "--quiet", "telemetry.csv")):
        fail("--out ./--quiet: no telemetry.csv in the folder --quiet")
    out, _ = play(host, ["--frames", "30", "--compare", f"./--component/../--component/./settings.json",
                         "--out", "sub/../ends/", "--", f"--component/../--component/{name}"], 0, cwd=here)
    ends = os.path.join(here, "ends")
    summary = read(os.path.join(ends, "summary.txt"))
    log = read(os.path.join(ends, "host.log"))
    if out != summary:
        fail(f"-- PLUGIN: what was printed is not the summary: {out!r}")
    # Under Wine the simulator names the folders on drive Z:, with backslashes.
    folder = r"(?:[A-Z]:)?[/\\]" + r"[/\\]".join(map(re.escape, re.split(r"[/\\]", here.strip("/"))))
    beside = folder + r"[/\\]--component[/\\]settings\.json"
    for pattern in (rf"^  settings file     {beside}, beside the plug-in$",
                    rf"^Compared with run B, in {folder}[/\\]ends[/\\]compared:$",
                    rf"^  run B             {beside}, given to the plug-in as {folder}[/\\]ends"
                    r"[/\\]compared[/\\]component[/\\]settings\.json$"):
        if not re.search(pattern, summary, re.M):
            fail(f"paths given with . and ..: the summary has no line {pattern}:\n{summary}")
    if not re.search(rf"^load +host +loaded {folder}[/\\]--component[/\\]{re.escape(name)}$", log, re.M):
        fail(f"paths given with . and ..: host.log does not name the plug-in as loaded from "
             f"{folder}/--component:\n{log}")
    for where, text in (("the summary", summary), ("host.log", log)):
        for unnormal in re.findall(r"\S*[/\\]\.\.?(?:[/\\]\S*|$)", text, re.M):
            fail(f"{where} names a path that is not normal: {unnormal}")


def folder_names(work, host, plugin_file, scenario, mode):
    ansi = mode.startswith("ansi:")
    code_page = mode.split(":")[1] if ansi else None
    plugin_name = os.path.basename(plugin_file)

    def lay_out(name):
        """The plug-in with settings.json, the scenario and a settings file in WORK/NAME."""
        root = os.path.join(work, name)
        os.makedirs(os.path.join(root, "plugin"))
        shutil.copy(plugin_file, os.path.join(root, "plugin"))
        write(os.path.join(root, "plugin", "settings.json"), ENABLED)
        write(os.path.join(root, "own", "settings.json"), ENABLED)
        os.makedirs(os.path.join(root, "scenario"))
        shutil.copy(scenario, os.path.join(root, "scenario", "drive.csv"))
        return root

    def run(root, out, extra, status=0):
        args = ["--quiet", "--scenario", os.path.join(root, "scenario", "drive.csv"),
                "--out", os.path.join(root, out)] + extra
        if ansi:
            args.append("--ansi-path")
        return play(host, args + [os.path.join(root, "plugin", plugin_name)], status)

    plain = lay_out("plain")
    for out, extra in (("out", []), ("out-own", ["--settings", os.path.join(plain, "own",
                                                                           "settings.json")])):
        run(plain, out, extra)
    expected = {out: (read(os.path.join(plain, out, "telemetry.csv"), "rb"),
                      read(os.path.join(plain, out, "library-journal.txt"), "rb"))
                for out in ("out", "out-own")}
    if not expected["out"][0].count(b"\n") > 1:
        fail(f"the plain folder's run sent no record: {expected['out'][0]!r}")
    for name in (GERMAN, JAPANESE):
        root = lay_out(name)
        missing = FORMS[code_page][name] if ansi else None
        if missing is not None:
            # Refused before anything is played: the earlier run's file stays, nothing is added.
            write(os.path.join(root, "out", "telemetry.csv"), "left by an earlier run\n")
            _, err = run(root, "out", [], 2)
            if not re.search(rf"^orrindale-host: --ansi-path: [^\n]*{name}[/\\\\]plugin: "
                             rf"'{missing}' has no form in the ANSI code page {code_page} of this "
                             rf"process: the plug-in cannot be handed it\n$", err):
                fail(f"{name} in code page {code_page}: not refused as expected: {err!r}")
            if os.listdir(os.path.join(root, "out")) != ["telemetry.csv"] or read(
                    os.path.join(root, "out", "telemetry.csv")) != "left by an earlier run\n":
                fail(f"{name} refused: the output folder was changed")
            continue
        for out, extra in (("out", []), ("out-own", ["--settings", os.path.join(root, "own",
                                                                               "settings.json")])):
            _, err = run(root, out, extra)
            where = os.path.join(root, out)
            log = read(os.path.join(where, "host.log"))
            # The folder handed: the plug-in's own, or the component folder in the output folder's
            # work folder, where the run writes until it commits.
            given = [name, "plugin"] if out == "out" else [name, out, ".orrindale-work", "new",
                                                             "component"]
            separator = r"[/\\]"
            pattern = ("SetComponentPath [^\n]*" + separator.join(map(re.escape, given)) + separator
                       + (rf" \(in the ANSI code page {code_page}\)" if ansi else "") + " answered 0\n")
            if not re.search(pattern, log):
                fail(f"{name}, {out}: host.log does not name the folder handed as {pattern}")
            # host.log is UTF-8 throughout: the plug-in names its capture by the folder as it was
            # handed, in the ANSI code page with --ansi-path, and the simulator writes that text
            # in UTF-8.
            raw_log = read(os.path.join(where, "host.log"), "rb")
            try:
                raw_log.decode("utf-8")
            except UnicodeDecodeError as e:
                fail(f"{name}, {out}: host.log is not UTF-8: {e}: "
                     f"{raw_log[max(0, e.start - 60):e.end + 20]!r}")
            capturing = [line for line in raw_log.splitlines() if b"Capturing to " in line]
            if len(capturing) != 1 or name.encode("utf-8") not in capturing[0]:
                fail(f"{name}, {out}: host.log does not name the capture in {name} in UTF-8: "
                     f"{capturing}")
            if "Settings file settings.json can not be found" in log or "no settings.json" in log:
                fail(f"{name}, {out}: the plug-in did not find its settings: {err}")
            got = (read(os.path.join(where, "telemetry.csv"), "rb"),
                   read(os.path.join(where, "library-journal.txt"), "rb"))
            if got != expected[out]:
                fail(f"{name}, {out}: the records or the library's calls differ from those sent "
                     f"in a folder with a plain name")
            # The capture, which the settings turn on, is made in the folder the plug-in was given.
            captures = os.path.join(where, "component", "captures") if out == "out-own" \
                else os.path.join(root, "plugin", "captures")
            if len(glob.glob(os.path.join(captures, "orrindale-capture-*.csv"))) != 1:
                fail(f"{name}, {out}: no capture in {captures}")
            if err:
                fail(f"{name}, {out}: standard error: {err}")
        # The capture replayed, its plug-in's line holding the name as the plug-in writes it when
        # so handed its folder: the summary and host.log quote it in UTF-8; the file is not
        # changed.
        made = glob.glob(os.path.join(root, "plugin", "captures", "orrindale-capture-*.csv"))
        if not made:
            continue
        lines = read(made[0], "rb").split(b"\n")
        lines = [b"# plugin: Orrindale 999.999.999 (" + name.encode(f"cp{code_page}" if ansi else "utf-8")
                 + b")" if line.startswith(b"# plugin: ") else line for line in lines]
        capture = os.path.join(root, "scenario", "capture.csv")
        with open(capture, "wb") as f:
            f.write(b"\n".join(lines))
        args = ["--quiet", "--scenario", capture, "--out", os.path.join(root, "replay"),
                "--settings", os.path.join(root, "own", "settings.json")] + (["--ansi-path"] if ansi else [])
        play(host, args + [os.path.join(root, "plugin", plugin_name)], 0)
        for result in ("summary.txt", "host.log"):
            raw = read(os.path.join(root, "replay", result), "rb")
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                fail(f"{name}, the capture replayed: {result} is not UTF-8: {e}")
                continue
            if result == "summary.txt" and f"  capture           Orrindale 999.999.999 ({name})" not in text:
                fail(f"{name}, the capture replayed: the summary does not quote its plug-in in "
                     f"UTF-8:\n{text}")
        if read(capture, "rb") != b"\n".join(lines):
            fail(f"{name}, the capture replayed: the file was changed")


NAMES = {"german": "J\u00fcrgen \u00dcbung", "japanese": "\u6771\u4eac \u30c6\u30b9\u30c8"}


def every_file(work, host, language, plugin_file, shot_host, writer):
    name = NAMES[language]
    wine = any("wine" in os.path.basename(part) for part in host)

    def shown(path):
        """A path as the simulator names it: under Wine on drive Z:, with backslashes."""
        return "Z:" + path.replace("/", "\\") if wine else path

    root = os.path.join(work, name)
    plugin_dir = os.path.join(root, f"Plug-in {name}")
    plugin = os.path.join(plugin_dir, os.path.basename(plugin_file))
    captures = f"captures {name}"
    settings = os.path.join(root, f"settings {name}", f"own {name}.json")
    compare = os.path.join(root, f"compare {name}", f"shaped {name}.json")
    scenario = os.path.join(root, f"scenario {name}", f"drive {name}.csv")
    os.makedirs(plugin_dir)
    shutil.copy(plugin_file, plugin_dir)
    on = '{ "Karvoss": { "enabled": true, "surface": true, "velocity": true, "telemetry": ' \
         '"Default", "capture": %s%s } }\n'
    capture_key = json.dumps(captures, ensure_ascii=False)
    write(os.path.join(plugin_dir, "settings.json"), on % (capture_key, ""))
    write(settings, on % (capture_key, ', "heaveswaysurge": true'))
    write(compare, on % (capture_key, ', "unwrap_angles": true'))
    # Five seconds of a drive whose heading wraps once, so that run B's unwrapped angles differ.
    rows = ["engine_running,rpm,vel_x,vel_z,vehicle_yaw,vehicle_pitch"]
    for i in range(300):
        t = i / 60
        rows.append(f"1,{900 + 10 * i},{3 * t:.3f},{math.sin(t):.4f},"
                    f"{(170 + 8 * t + 180) % 360 - 180:.4f},{2 * math.sin(2 * t):.4f}")
    write(scenario, "\n".join(rows) + "\n")
    base = {"host.log", "library-journal.txt", "report.html", "spikes.csv", "summary.txt",
            "telemetry.csv"}
    copy_files = {"component/settings.json", f"component/{captures}/orrindale-capture-*.csv"}

    def files(out):
        """The files below out by their paths from it, '/' between folders, a capture's name
        as orrindale-capture-*.csv."""
        found = set()
        for folder, _, names in os.walk(out):
            for n in names:
                path = os.path.relpath(os.path.join(folder, n), out).replace(os.sep, "/")
                if os.path.getsize(os.path.join(folder, n)) == 0:
                    fail(f"{name}: {out}: {path} is empty")
                found.add(re.sub(r"orrindale-capture-[0-9-]+\.csv$", "orrindale-capture-*.csv", path))
        return found

    def settings_row(page_file):
        """The report's Settings row as lines of text."""
        page = read(page_file, "rb")
        try:
            text = page.decode("utf-8")
        except UnicodeDecodeError as e:
            fail(f"{name}: {page_file} is not UTF-8: {e}")
            return []
        cell = re.search(r'<th scope="row">Settings</th><td>(.*?)</td></tr>', text, re.S)
        if cell is None:
            fail(f"{name}: {page_file} has no Settings row")
            return []
        head = re.split(r"<pre>|<p", cell.group(1))[0]
        return [html.unescape(re.sub(r"<[^>]+>", "", line)).strip()
                for line in head.split("<br>") if line.strip()]

    def summary_settings(out):
        for line in read(os.path.join(out, "summary.txt")).splitlines():
            if line.startswith("  settings file     "):
                return line[len("  settings file     "):]
        fail(f"{name}: {out}/summary.txt has no settings file line")
        return ""

    def same_as_summary(out, file, given, copy):
        """The summary names file (and the copy the plug-in read), the report's row names it
        the same way, with how it was chosen."""
        line = summary_settings(out)
        wanted = shown(file) + (", beside the plug-in" if given == "beside the plug-in" else "")
        if copy:
            wanted += ", given to the plug-in as " + shown(copy)
        if line != wanted:
            fail(f"{name}: {out}: the summary's settings line is {line!r}, not {wanted!r}")
        row = settings_row(os.path.join(out, "report.html"))
        wanted_row = [f"{shown(file)}, {given}"] + ([f"given to the plug-in as {shown(copy)}"]
                                                    if copy else [])
        if row != wanted_row:
            fail(f"{name}: {out}: the report's Settings row says {row}, not {wanted_row}")

    def holds(out, wanted):
        got = files(out)
        if got != wanted:
            fail(f"{name}: {out}: missing {sorted(wanted - got)}, not expected {sorted(got - wanted)}")

    def quiet(err, what, only_ours=False):
        """Nothing on standard error (with only_ours, nothing of the simulator's: a display's
        server may say more)."""
        # Wine has no Python for the report's writer: the plainer page says so, as the run does.
        if wine:
            err = re.sub(r"(?m)^orrindale-host: (run B: )?report\.html has no plots: no Python "
                         r"was found [^\n]*\n", "", err)
        if (err and not only_ours) or "orrindale-host:" in err:
            fail(f"{name}, {what}: standard error: {err}")

    # Two runs compared, each with its report: run A with the settings beside the plug-in, run B
    # with --compare's.
    out1 = os.path.join(root, f"out {name}")
    _, err = play(host, ["--quiet", "--frames", "300", "--report", "--compare", compare,
                         "--scenario", scenario, "--out", out1, plugin], 0)
    quiet(err, "--compare --report")
    holds(out1, base | {"comparison.csv"} | {f"compared/{f}" for f in base | copy_files})
    same_as_summary(out1, os.path.join(plugin_dir, "settings.json"), "beside the plug-in", None)
    same_as_summary(os.path.join(out1, "compared"), compare, "given with --compare",
                    os.path.join(out1, "compared", "component", "settings.json"))
    made = glob.glob(os.path.join(plugin_dir, captures, "orrindale-capture-*.csv"))
    if len(made) != 1:
        fail(f"{name}: run A left {len(made)} captures in {plugin_dir}/{captures}, not 1")

    # Window and scope shots and a report, with --settings, on a display of the run's own.
    out2 = os.path.join(root, f"shots {name}")
    _, err = play(shot_host.split("|"), ["--quiet", "--frames", "300", "--report", "--window-shot",
                                         "10", "--settings", settings, "--scenario", scenario,
                                         "--out", out2, plugin], 0)
    quiet(err, "--window-shot", only_ours=True)
    holds(out2, base | copy_files | {f"{kind}-10.{ext}" for kind in ("window", "scope")
                                     for ext in ("png", "txt")})
    same_as_summary(out2, settings, "given with --settings",
                    os.path.join(out2, "component", "settings.json"))
    page = read(os.path.join(out2, "report.html"))
    if "window-10.png" not in page or "scope-10.png" not in page:
        fail(f"{name}, --window-shot: the report does not show the window and scope shots")

    # The capture that run A left replayed, in the plug-in's folder, with the settings it was
    # made with: every record as captured (exit 0), and the capture's send times.
    out3 = os.path.join(root, f"replay {name}")
    if made:
        _, err = play(host, ["--quiet", "--report", "--scenario", made[0], "--out", out3, plugin], 0)
        quiet(err, "the capture replayed")
        holds(out3, base | {"send-times.csv"})
        same_as_summary(out3, os.path.join(plugin_dir, "settings.json"), "beside the plug-in", None)

    # Run B's report cannot be written: the run fails, names the page, and commits nothing.
    out4 = os.path.join(root, f"blocked {name}")
    env = dict(os.environ, ORRINDALE_PYTHON=writer, ORRINDALE_TEST_WRITER_BLOCKS="compared",
               ORRINDALE_TEST_WRITER_SECONDS="0")
    run = subprocess.run(host + ["--quiet", "--frames", "300", "--report", "--compare", compare,
                                 "--scenario", scenario, "--out", out4, plugin],
                         stdin=subprocess.DEVNULL, capture_output=True, env=env)
    err = run.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    page = shown(os.path.join(out4, ".orrindale-work", "new", "compared", "report.html"))
    if run.returncode != 1:
        fail(f"{name}: run B's report unwritten: exit status {run.returncode}, not 1: {err}")
    if not re.search(rf"^orrindale-host: run B: cannot create {re.escape(page)}: ", err, re.M):
        fail(f"{name}: run B's report unwritten: standard error does not name {page}: {err!r}")
    if os.path.exists(os.path.join(out4, "summary.txt")):
        fail(f"{name}: run B's report unwritten: the run was committed")


def main():
    case, work, host = sys.argv[1], sys.argv[2], sys.argv[3].split("|")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if case == "exit-status":
        exit_status(work, host, *sys.argv[4:6])
    elif case == "replay-status":
        replay_status(work, host, *sys.argv[4:7])
    elif case == "user-files":
        user_files(work, host, sys.argv[4])
    elif case == "commit":
        commit(work, host, sys.argv[4])
    elif case == "messages":
        messages(work, host, sys.argv[4])
    elif case == "command-line":
        command_line(work, host, sys.argv[4])
    elif case == "folder-names":
        folder_names(work, host, *sys.argv[4:7])
    elif case == "every-file":
        every_file(work, host, *sys.argv[4:8])
    else:
        sys.exit(f"check_runs: no case {case}")
    for text in failures:
        print(f"check_runs {case}: {text}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
