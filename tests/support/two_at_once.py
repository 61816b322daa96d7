#!/usr/bin/env python3
"""Two runs of one test binary at once, as two clones, two presets or two CI jobs on one machine
run theirs: both must pass, and neither may leave a file in the temporary folder they share.

    two_at_once.py [--wine] WORK COMMAND

WORK is a folder of this case's own in the build tree (emptied first); COMMAND the binary with
its arguments, the parts joined by '|' (with --wine, the emulator first). On POSIX the two runs are
given WORK/tmp as TMPDIR, the system's temporary folder for them and for all they start, so that
a scratch path of a fixed name meets the other run's and anything left over is seen. Wine takes a
program's temporary folder from its prefix whatever TMPDIR says (and its server's folder from
TMPDIR, which must stay that of the other runs of the prefix), so there only the two results are
held.
"""
import os
import shutil
import subprocess
import sys


def main():
    args = sys.argv[1:]
    under_wine = args[:1] == ["--wine"]
    work, command = args[-2], args[-1].split("|")
    shutil.rmtree(work, ignore_errors=True)
    tmp = os.path.join(work, "tmp")
    os.makedirs(tmp)
    env = dict(os.environ) if under_wine else {**os.environ, "TMPDIR": tmp}
    runs = []
    for n in (1, 2):
        log = open(os.path.join(work, f"run-{n}.log"), "wb")
        runs.append((n, log, subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                              stderr=subprocess.STDOUT, env=env)))
    failures = []
    for n, log, process in runs:
        status = process.wait()
        log.close()
        if status != 0:
            with open(log.name, encoding="utf-8", errors="replace") as f:
                tail = f.read()[-3000:]
            failures.append(f"run {n} of two at once exited with {status}:\n{tail}")
    left = sorted(os.path.relpath(os.path.join(folder, name), tmp)
                  for folder, folders, files in os.walk(tmp) for name in folders + files)
    if left:
        failures.append("left in the temporary folder of the two runs: " + ", ".join(left))
    for text in failures:
        print(f"two_at_once: {text}")
    if not failures:
        print("two_at_once: both runs passed" + ("" if under_wine else ", nothing left in TMPDIR"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
