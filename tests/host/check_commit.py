#!/usr/bin/env python3
"""A run's commit against kills, full disks and what is left in its output folder.

    check_commit.py CASE WORK HOST PLUGIN [OPTIONS]

WORK is a folder of this case's own (emptied first); HOST the simulator's command, its parts
joined by '|' (the emulator first under Wine); PLUGIN the plug-in, with settings beside it that
enable the platform. Each case plays an earlier run into an output folder, then a new run over
it, and holds what the folder holds against the earlier run's files (E) and the new run's (F),
byte for byte. The simulator's test hooks (tests/README.md) stop it dead at its Nth step, fail
its Nth write, flush or rename, or fail the recorder's Nth write. The cases:

  kill VARIANT RECOVERY
        the new run stopped at each of its steps, N; the folder then recovered by
        `--recover`, itself stopped at steps M of the recovery first (RECOVERY: every, each M;
        ends, the first, the middle and the last), must hold E or F exactly, with nothing left
        of the work folder; the next run completes and leaves F. Also, with no --recover, the
        next run recovers by itself, says so, and completes.
  disk-full VARIANT
        the new run's Nth write, flush or rename failing as on a full disk, for each N: exit
        status 1 naming the failure, and E exactly; past the last, F.
  recorder-full VARIANT
        the recorder's Nth write failing, for each N: exit status 1, and E exactly.
  lock  a run into a folder that another run is writing into: refused with exit status 1, the
        other run unharmed.
  not-ours
        a .orrindale-work that is not a work folder of the simulator's (a user's folder with
        a file of theirs, or a file): the run refuses, naming it, and changes nothing.
  leftovers
        the parts of a run of an earlier version (NAME.part) and the work folder of a run that
        was stopped are gone after the next run; a run that fails into an output folder that did
        not exist leaves no folder.
  report WRITER [ignores-pipe]
        a run with --report stopped while its report's writer runs (WRITER, a stand-in for the
        Python that runs it): the writer ends with the run and writes nothing later; with
        ignores-pipe the writer does not watch its pipe and only the run's job can end it
        (Windows).
  recorder-state
        the recorder, which the simulator keeps loaded, starts anew for run B: run B's journal
        is one use of the library and its rows are its own.
  writer-watch SCRIPT
        the report's writer (SCRIPT, drive-report.py) handed a pipe that is closed ends at once
        with exit status 3 and writes nothing.

VARIANT: plain (a run over a plain run), pair (--settings and --compare over the same with other
files), drop-b (a plain run over a pair, whose run B's results it removes) or shots (window and
scope shots over others, under a display such as xvfb-run's).

Exits 1 with one line per mismatch.
"""

import os
import re
import shutil
import subprocess
import sys
import time

STOPPED = 86  # the simulator's exit status when the test hook stops it
failures = []


def fail(text):
    failures.append(text)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def tree(top):
    """Every file and folder below top, by its path from top: a file's bytes, a folder's None."""
    entries = {}
    for folder, folders, names in os.walk(top):
        for name in folders:
            entries[os.path.relpath(os.path.join(folder, name), top)] = None
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                entries[os.path.relpath(path, top)] = f.read()
    return entries


def differences(have, want):
    """The paths where two trees differ, the first few."""
    names = sorted(n for n in set(have) | set(want) if have.get(n, 0) != want.get(n, 0))
    return names[:6]


class Case:
    def __init__(self, work, host, plugin):
        self.work, self.host, self.plugin = work, host, plugin
        self.windows = len(host) > 1

    def play(self, args, env=None, status=None):
        """Runs the simulator; its exit status and standard error."""
        full = dict(os.environ)
        for name in ("ORRINDALE_TEST_STOP_AT", "ORRINDALE_TEST_FAIL_AT",
                     "ORRINDALE_TEST_RECORDER_FAIL_AT", "ORRINDALE_TEST_STEP_LOG"):
            full.pop(name, None)
        full.update(env or {})
        run = subprocess.run(self.host + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=full)
        err = run.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        if status is not None and run.returncode != status:
            fail(f"{' '.join(args)} {env or ''}: exit status {run.returncode}, not {status}: {err}")
        return run.returncode, err

    def steps(self, args, env=None, status=None):
        """The steps a run takes, as its step log lists them, and what it said."""
        log = os.path.join(self.work, "steps.log")
        if os.path.exists(log):
            os.remove(log)
        _, said = self.play(args, dict(env or {}, ORRINDALE_TEST_STEP_LOG=log), status)
        if not os.path.exists(log):
            return [], said
        with open(log, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines(), said


def settings_files(work):
    files = []
    for n in range(4):
        path = os.path.join(work, f"settings-{n}.json")
        write(path, '{ "Karvoss": { "enabled": true, "surface": true, "unwrap_angles": %s }, '
              '"file": %d }\n' % ("true" if n % 2 else "false", n))
        files.append(path)
    return files


def variant_runs(work, name):
    """The earlier run's arguments and the new run's, for a variant."""
    s = settings_files(work)
    pair_e = ["--settings", s[0], "--compare", s[1], "--frames", "40"]
    return {
        "plain": (["--frames", "40"], ["--frames", "30"]),
        "pair": (pair_e, ["--settings", s[2], "--compare", s[3], "--frames", "30"]),
        "drop-b": (pair_e, ["--frames", "30"]),
        "shots": (["--frames", "40", "--window-shot", "10"],
                  ["--frames", "30", "--window-shot", "5,20"]),
    }[name]


class Folders(Case):
    """An output folder with the earlier run's files (E) and, once known, the new run's (F)."""

    def __init__(self, work, host, plugin, variant):
        super().__init__(work, host, plugin)
        self.out = os.path.join(work, "out")
        self.earlier_args, self.new_args = variant_runs(work, variant)
        self.play(self.args(self.earlier_args), status=0)
        self.earlier = tree(self.out)
        self.saved = os.path.join(work, "earlier")
        shutil.copytree(self.out, self.saved, symlinks=True)
        self.new_steps, _ = self.steps(self.args(self.new_args), status=0)
        self.new = tree(self.out)
        if self.new == self.earlier or ".orrindale-work" in self.new:
            fail(f"the new run's files are not of their own: {sorted(self.new)}")

    def args(self, run):
        return ["--quiet", "--out", self.out] + run + [self.plugin]

    def restore(self, source=None):
        shutil.rmtree(self.out, ignore_errors=True)
        shutil.copytree(source or self.saved, self.out, symlinks=True)

    def holds(self, what, allowed):
        """Whether the folder holds exactly one of the allowed trees; the name of the one."""
        now = tree(self.out)
        for name, want in allowed:
            if now == want:
                return name
        fail(f"{what}: the folder holds neither run's files exactly: differs in "
             f"{differences(now, allowed[0][1])} from the first, "
             f"{differences(now, allowed[-1][1])} from the last")
        return None


def kill(work, host, plugin, variant, recovery):
    f = Folders(work, host, plugin, variant)
    killed = os.path.join(work, "killed")
    both = [("the earlier run", f.earlier), ("the new run", f.new)]
    recover = ["--recover", "--out", f.out]
    last = len(f.new_steps)
    for n in range(1, last + 1):
        step = f.new_steps[n - 1]
        f.restore()
        status, _ = f.play(f.args(f.new_args), {"ORRINDALE_TEST_STOP_AT": str(n)})
        if status != STOPPED:
            fail(f"stopped at step {step}: exit status {status}")
            continue
        shutil.rmtree(killed, ignore_errors=True)
        shutil.copytree(f.out, killed, symlinks=True)
        # Recovered whole; its steps are those at which it is stopped below.
        recovery_steps, said = f.steps(recover, status=0)
        held = f.holds(f"stopped at step {step}, recovered", both)
        lines = said.splitlines()
        if len(lines) != 1 or not re.match(r"orrindale-host: (recovered |nothing to recover in )",
                                           lines[0]):
            fail(f"stopped at step {step}: the recovery said {said!r}, not one line")
        elif held == "the new run" and "was finished" not in said and \
                "nothing to recover" not in said:
            fail(f"stopped at step {step}: the new run's files, and the recovery said {said!r}")
        elif held == "the earlier run" and "was finished" in said:
            fail(f"stopped at step {step}: the earlier run's files, and the recovery said {said!r}")
        count = len(recovery_steps)
        if recovery == "every":
            stops = range(1, count + 1)
        else:
            stops = sorted({1, (count + 1) // 2, count}) if count else []
        for m in stops:
            f.restore(killed)
            status, _ = f.play(recover, {"ORRINDALE_TEST_STOP_AT": str(m)})
            if status != STOPPED:
                fail(f"stopped at step {step}, the recovery at {m} of {count}: exit "
                     f"status {status}")
                continue
            _, said = f.play(recover, status=0)
            f.holds(f"stopped at step {step}, the recovery at {m}: {said}", both)
        # The next run completes, and leaves the new run's files.
        f.play(f.args(f.new_args), status=0)
        f.holds(f"stopped at step {step}, recovered, played again", [("the new run", f.new)])
        # Without --recover, the next run recovers by itself, says so on standard error and in
        # its log, and completes (under Wine for every eighth step, and the last).
        if recovery != "every" and n % 8 != 1 and n != last:
            continue
        f.restore(killed)
        _, said = f.play(f.args(f.new_args), status=0)
        now = tree(f.out)
        recovered = re.search(r"^orrindale-host: (recovered [^\n]*)$", said, re.M)
        log = now.get("host.log", b"").decode("utf-8", "replace")
        if recovered:
            line = recovered.group(1)
            if line not in log:
                fail(f"stopped at step {step}: host.log lacks the recovery's line {line!r}")
            log = "".join(l for l in log.splitlines(True) if line not in l)
            now["host.log"] = log.encode("utf-8")
        if now != f.new:
            fail(f"stopped at step {step}, played again: differs from the new run in "
                 f"{differences(now, f.new)}")
    print(f"kill {variant}: {last} steps stopped at")


def run_a_alone(f, said):
    """The outcome of a run B that failed as it played: run A's files committed, its summary
    saying why run B failed, and an earlier run B's files as they were."""
    now = tree(f.out)
    compared = "compared" + os.sep

    # The summary says why run B failed, and there is no table of the two runs.
    def part(entries, of_b):
        return {k: v for k, v in entries.items()
                if (k == "compared" or k.startswith(compared)) == of_b and
                k not in ("summary.txt", "comparison.csv")}
    summary = now.get("summary.txt", b"").decode("utf-8", "replace")
    return ("orrindale-host: run B: " in said and "  run B failed      " in summary and
            "comparison.csv" not in now and
            part(now, False) == part(f.new, False) and part(now, True) == part(f.earlier, True))


def disk_full(work, host, plugin, variant):
    f = Folders(work, host, plugin, variant)
    for n in range(1, 100000):
        f.restore()
        status, said = f.play(f.args(f.new_args), {"ORRINDALE_TEST_FAIL_AT": str(n)})
        if status == 0:
            # A flush of the work folder that fails once the commit is marked done leaves the
            # results whole, and the rest of the work folder for the next run.
            if os.path.exists(os.path.join(f.out, ".orrindale-work")):
                if "orrindale-host: the results are committed, but " not in said:
                    fail(f"write {n} failed after the commit: the work folder is left without a "
                         f"word: {said!r}")
                f.play(["--recover", "--out", f.out], status=0)
                f.holds(f"write {n} failed after the commit, recovered", [("the new run", f.new)])
                continue
            f.holds(f"past the last write ({n})", [("the new run", f.new)])
            print(f"disk-full {variant}: {n - 1} writes, flushes and renames failed in turn")
            return
        if status != 1:
            fail(f"write {n} failed: exit status {status}: {said}")
        # As Linux, Windows and Wine say it.
        if not re.search(r"No space left on device|not enough space on the disk|Disk full", said):
            fail(f"write {n} failed: standard error does not name the full disk: {said!r}")
        if variant == "pair" and run_a_alone(f, said):
            continue
        f.holds(f"write {n} failed", [("the earlier run", f.earlier)])


def recorder_full(work, host, plugin, variant):
    f = Folders(work, host, plugin, variant)
    for n in range(1, 100000):
        f.restore()
        status, said = f.play(f.args(f.new_args), {"ORRINDALE_TEST_RECORDER_FAIL_AT": str(n)})
        if status == 0:
            f.holds(f"past the recorder's last write ({n})", [("the new run", f.new)])
            print(f"recorder-full {variant}: {n - 1} writes of the recorder failed in turn")
            return
        if status != 1 or "the motion recorder could not write all it was sent" not in said:
            fail(f"the recorder's write {n} failed: exit status {status}: {said!r}")
        f.holds(f"the recorder's write {n} failed", [("the earlier run", f.earlier)])


def lock(work, host, plugin):
    c = Case(work, host, plugin)
    out = os.path.join(work, "out")
    full = dict(os.environ)
    long_run = subprocess.Popen(c.host + ["--quiet", "--frames", "2000000", "--out", out, plugin],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=full)
    log = os.path.join(out, ".orrindale-work", "new", "host.log")
    for _ in range(600):
        if os.path.exists(log) and os.path.getsize(log) > 0:
            break
        time.sleep(0.05)
    else:
        fail("the long run never started writing")
    before = tree(out)
    _, said = c.play(["--quiet", "--frames", "30", "--out", out, plugin], status=1)
    if said.strip() != f"orrindale-host: another run is writing into {out}" and \
            not re.fullmatch(r"orrindale-host: another run is writing into \S+out\n", said):
        fail(f"the second run said {said!r}")
    _, said = c.play(["--recover", "--out", out], status=1)
    if "another run is writing into" not in said:
        fail(f"--recover beside a run said {said!r}")
    now = tree(out)
    for name in before:
        if name.endswith(("lock", "new")):
            continue
        if name not in now:
            fail(f"the second run removed {name} of the first")
    long_run.kill()
    long_run.wait()
    # The stopped run's work goes with the next run.
    c.play(["--quiet", "--frames", "30", "--out", out, plugin], status=0)
    if os.path.exists(os.path.join(out, ".orrindale-work")):
        fail("the work folder of the stopped run is still there")


def not_ours(work, host, plugin):
    c = Case(work, host, plugin)
    for what in ("a folder of a user's", "a file"):
        out = os.path.join(work, re.sub(r"\W+", "-", what))
        c.play(["--quiet", "--frames", "30", "--out", out, plugin], status=0)
        theirs = os.path.join(out, ".orrindale-work")
        if what == "a file":
            write(theirs, "a user's file\n")
        else:
            write(os.path.join(theirs, "notes.txt"), "a user's notes\n")
        before = tree(out)
        for args in (["--quiet", "--frames", "20", "--out", out, plugin], ["--recover", "--out", out]):
            _, said = c.play(args, status=1)
            if not re.search(r"\.orrindale-work is in the way: it is not a work folder of "
                             r"orrindale-host \(", said):
                fail(f"{what}: {args[0]} did not name the folder in its way: {said!r}")
            if tree(out) != before:
                fail(f"{what}: {args[0]} changed the output folder: {differences(tree(out), before)}")


def leftovers(work, host, plugin):
    c = Case(work, host, plugin)
    out = os.path.join(work, "out")
    c.play(["--quiet", "--frames", "30", "--out", out, plugin], status=0)
    for name in ("host.log.part", "window-12.png.part", "summary.txt.part"):
        write(os.path.join(out, name), "what an earlier version's run left\n")
    write(os.path.join(out, ".orrindale-work", "new", "host.log"), "a stopped run's log\n")
    write(os.path.join(out, ".orrindale-work", "new", "component", "settings.json"), "{}\n")
    _, said = c.play(["--quiet", "--frames", "30", "--out", out, plugin], status=0)
    if "before its commit left its work, which was removed" not in said:
        fail(f"the stopped run's work was removed without a word: {said!r}")
    left = [n for n in os.listdir(out) if n.endswith(".part") or n == ".orrindale-work"]
    if left:
        fail(f"left after the next run: {left}")
    # A run that fails into an output folder that did not exist leaves none.
    missing = os.path.join(work, "new", "deeper", "out")
    not_a_plugin = os.path.join(work, "not-a-plugin.so")
    write(not_a_plugin, "not a plug-in\n")
    c.play(["--quiet", "--frames", "30", "--out", missing, not_a_plugin], status=1)
    if os.path.exists(os.path.join(work, "new")):
        fail(f"a failed run left {tree(os.path.join(work, 'new'))}")


def report(work, host, plugin, writer, mode):
    c = Case(work, host, plugin)
    out = os.path.join(work, "out")
    c.play(["--quiet", "--frames", "30", "--out", out, plugin], status=0)
    earlier = tree(out)
    late = os.path.join(work, "late.txt")
    env = dict(os.environ, ORRINDALE_PYTHON=writer, ORRINDALE_TEST_WRITER_LATE=late,
               ORRINDALE_TEST_WRITER_SECONDS="3")
    if mode == "ignores-pipe":
        env["ORRINDALE_TEST_WRITER_IGNORES_PIPE"] = "1"
    run = subprocess.Popen(c.host + ["--quiet", "--report", "--frames", "30", "--out", out, plugin],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env)
    started = os.path.join(out, ".orrindale-work", "new", "writer-started")
    for _ in range(600):
        if os.path.exists(started):
            break
        time.sleep(0.05)
    else:
        fail("the report's writer never started")
    run.kill()
    run.wait()
    time.sleep(5)  # longer than the writer waits before it writes
    if os.path.exists(late):
        fail(f"the report's writer outlived the run ({mode or 'watching its pipe'})")
    if os.path.exists(os.path.join(out, "report.html")):
        fail("a report.html reached the output folder after the run was stopped")
    c.play(["--recover", "--out", out], status=0)
    if tree(out) != earlier:
        fail(f"the stopped run changed the output folder: {differences(tree(out), earlier)}")


def writer_watch(work, host, plugin, script):
    """The real report writer ends, and writes nothing, once its pipe from the simulator is
    closed: here closed before it starts, as by a simulator that ended at once."""
    c = Case(work, host, plugin)
    out = os.path.join(work, "out")
    c.play(["--quiet", "--frames", "30", "--out", out, plugin], status=0)
    read_end, write_end = os.pipe()
    os.close(write_end)
    env = dict(os.environ, ORRINDALE_WATCH_FD=str(read_end))
    started = time.monotonic()
    run = subprocess.run(["/usr/bin/python3", script, "--", out], env=env, pass_fds=(read_end,),
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=120)
    os.close(read_end)
    if run.returncode != 3:
        fail(f"the writer, its pipe closed, ended with {run.returncode}, not 3: {run.stderr!r}")
    if os.path.exists(os.path.join(out, "report.html")) or \
            os.path.exists(os.path.join(out, "report.html.part")):
        fail("the writer, its pipe closed, wrote its report")
    if time.monotonic() - started > 30:
        fail("the writer, its pipe closed, took more than 30 s to end")


def recorder_state(work, host, plugin):
    """The recorder stays loaded from run A to run B (the simulator keeps it), and starts anew
    with each: run B's journal and rows are its own, and so is what it says of its writes."""
    c = Case(work, host, plugin)
    out = os.path.join(work, "out")
    s = settings_files(work)
    c.play(["--quiet", "--frames", "40", "--settings", s[0], "--compare", s[1], "--out", out,
            plugin], status=0)
    for run in (out, os.path.join(out, "compared")):
        if not os.path.exists(os.path.join(run, "telemetry.csv")):
            fail(f"{run}: no telemetry.csv")
            continue
        with open(os.path.join(run, "library-journal.txt"), encoding="utf-8") as f:
            journal = f.read().splitlines()
        if journal[:2] != ["StartComponent\tload", "StartComponent\tTiltruneMI_Create"] or \
                journal[-1] != "ShutdownComponent\tunload" or \
                sum(l == "StartComponent\tload" for l in journal) != 1:
            fail(f"{run}: the journal is not one use of the library: {journal[:3]} ... {journal[-2:]}")
        with open(os.path.join(run, "telemetry.csv"), encoding="utf-8") as f:
            rows = f.read().splitlines()[1:]
        if len(rows) != 40 or [r.split(",")[0] for r in rows] != [str(k) for k in range(40)]:
            fail(f"{run}: telemetry.csv does not hold the run's 40 records alone: {len(rows)} rows")


def main():
    case, work, host, plugin = sys.argv[1], sys.argv[2], sys.argv[3].split("|"), sys.argv[4]
    rest = sys.argv[5:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if case == "kill":
        kill(work, host, plugin, rest[0], rest[1])
    elif case == "disk-full":
        disk_full(work, host, plugin, rest[0])
    elif case == "recorder-full":
        recorder_full(work, host, plugin, rest[0])
    elif case == "lock":
        lock(work, host, plugin)
    elif case == "not-ours":
        not_ours(work, host, plugin)
    elif case == "leftovers":
        leftovers(work, host, plugin)
    elif case == "report":
        report(work, host, plugin, rest[0], rest[1] if len(rest) > 1 else "")
    elif case == "recorder-state":
        recorder_state(work, host, plugin)
    elif case == "writer-watch":
        writer_watch(work, host, plugin, rest[0])
    else:
        sys.exit(f"check_commit: no case {case}")
    for text in failures[:40]:
        print(f"check_commit {case}: {text}")
    if len(failures) > 40:
        print(f"check_commit {case}: ... and {len(failures) - 40} more")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
