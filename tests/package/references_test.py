#!/usr/bin/python3
"""check_references.py on small ZIPs made here, one case a row: the names it must resolve and
those it must report as resolving to nothing (the ZIP, the text, its line, the name)."""

import importlib.util
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import scratch_folder  # noqa: E402

spec = importlib.util.spec_from_file_location(
    "check_references", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                     "check_references.py"))
check_references = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_references)

PLUGIN = "Orrindale-1.0.0-win64.zip"
BENCH = "Orrindale-1.0.0-win64-bench.zip"
BENCH_FILES = {"README.txt": "", "scenario-format.md": "", "capture-format.md": "",
               "shaping.png": "", "plot-drive.py": '"""Plots."""\n',
               "recorder-not-the-motion-library/README.txt": ""}

# (what, the plug-in ZIP's INSTALL.txt, a text of the bench ZIP (name, text), the names that
# resolve to nothing as (zip, text, line, name))
CASES = [
    ("names in their own ZIP", "Copy Orrindale.dll and settings.json.\r\n",
     ("shaping.md", "See capture-format.md,\r\nthe picture shaping.png and plot-drive.py;\r\n"
                    "recorder-not-the-motion-library\\README.txt and ./scenario-format.md.\r\n"),
     []),
    ("a name in the other ZIP, over two lines", "See shaping.png in\r\n"
     "Orrindale-<version>-win64-bench.zip and README.txt in the Orrindale-1.0.0-win64-bench.zip.\r\n",
     ("shaping.md", ""), []),
    ("the ZIPs by their names", f"The bench comes in Orrindale-<version>-win64-bench.zip.\r\n",
     ("shaping.md", f"The plug-in comes in {PLUGIN}.\r\n"), []),
    ("what a run makes", "", ("shaping.md", "It writes summary.txt, window-1020.png, scope-FRAME.txt "
                              "and drive.png into out/library-journal.txt.\r\n"), []),
    ("a place in the source tree", "", ("shaping.md", "One.\r\nAs docs/capture-format.md says.\r\n"),
     [(BENCH, "shaping.md", 2, "docs/capture-format.md")]),
    ("a name the other ZIP does not hold", "Read shaping.md in the bench package.\r\n",
     ("shaping.md", ""), [(PLUGIN, "INSTALL.txt", 1, "shaping.md")]),
    ("the other ZIP named, without the name", "Read\r\ncapture-format.md in "
     "Orrindale-<version>-win64.zip.\r\n", ("shaping.md", ""),
     [(PLUGIN, "INSTALL.txt", 2, "capture-format.md in Orrindale-<version>-win64.zip")]),
    ("a file no ZIP holds", "", ("shaping.md", "The benchmarks (performance.md) count it.\r\n"),
     [(BENCH, "shaping.md", 1, "performance.md")]),
    ("a ZIP that is not there", "See Orrindale-<version>-win64-sources.zip.\r\n", ("shaping.md", ""),
     [(PLUGIN, "INSTALL.txt", 1, "Orrindale-<version>-win64-sources.zip")]),
    ("a Python file's docstring, not its code", "",
     ("send_times.py", '#!/usr/bin/python3\n"""Times.\n\nAs docs/capture-format.md says.\n"""\n'
                       'open("args.png")\n'),
     [(BENCH, "send_times.py", 4, "docs/capture-format.md")]),
]


def main():
    failures = []
    with scratch_folder() as tmp:
        for n, (what, install, (name, text), wanted) in enumerate(CASES):
            folder = os.path.join(tmp, str(n))
            os.makedirs(folder)
            plugin, bench = os.path.join(folder, PLUGIN), os.path.join(folder, BENCH)
            with zipfile.ZipFile(plugin, "w") as z:
                z.writestr("INSTALL.txt", install)
                z.writestr("Orrindale.dll", "")
                z.writestr("settings.json", "{}")
            with zipfile.ZipFile(bench, "w") as z:
                for entry, data in {**BENCH_FILES, name: text}.items():
                    z.writestr(entry, data)
            got = [(os.path.basename(z), t, line, shown)
                   for z, t, line, shown in check_references.check([plugin, bench])]
            if got != wanted:
                failures.append(f"{what}: {got}, expected {wanted}")
    for line in failures:
        print(f"references_test: {line}")
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
