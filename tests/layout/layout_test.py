#!/usr/bin/env python3
"""check_layout.py on bad-tree/ as it is kept, and on copies of it with one change each, one case
a row: the lines the check must print, whole and in order, and its exit status."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from scratch import scratch_folder  # noqa: E402

CHECK = os.path.join(HERE, "check_layout.py")
KEPT = os.path.join(HERE, "bad-tree")
BREACH = '#include "app/state.h"\n'
PASSED = "layout: 7 includes in 6 files, each allowed by its row"
NOT_ALLOWED = '{}: #include "{}" ({}) is not allowed by the row {} (README.md:{})'

# A tree of tests/ for the cases of tests/README.md's map, the layout table given a row for it.
TESTS = {
    "tests/README.md": "# Tests\n\n<!-- map -->\n| file or folder | what |\n|---|---|\n"
                       "| `unit/` | the unit tests |\n| `support/` | what they share |\n"
                       "| `run.py` | runs them |\n<!-- /map -->\n",
    "tests/unit/a_test.cpp": '// A test, its support found from tests/.\n'
                             '#include "support/fake.h"\n#include "app/state.h"\n',
    "tests/support/fake.h": "// A fake.\n#pragma once\n",
    "tests/run.py": "",
    "README.md": ("| `app/` | `lib/`, `app/` |\n", "| `app/` | `lib/`, `app/` |\n"
                  "| `tests/` | `lib/`, `app/`, `tests/support/` |\n"),
}
WITH_TESTS = [PASSED.replace("7 includes in 6", "9 includes in 8"),
              "layout: tests/README.md maps 3 folders and scripts, all of tests/"]


def row(line):
    """The change that adds line to the layout table after its last row (line 15)."""
    return {"README.md": ("| `app/` | `lib/`, `app/` |\n", f"| `app/` | `lib/`, `app/` |\n{line}\n")}


# (what, the changes to the tree without its breach: a file's text, None to remove it, or a
# (old, new) replacement in it; the lines printed; the exit status). The first runs on the kept
# tree itself, its breach in place.
CASES = [
    ("the kept tree", None,
     [NOT_ALLOWED.format("lib/filter.cpp:3", "app/state.h", "app/state.h", "lib/", 13)], 1),
    ("the breach taken out", {}, [PASSED], 0),
    ("the file's own row taken out",
     {"README.md": ("| `lib/reset.cpp` | `lib/`, `app/state.h` |\n", "")},
     [NOT_ALLOWED.format("lib/reset.cpp:2", "app/state.h", "app/state.h", "lib/", 13)], 1),
    ("a longer folder's row before a shorter one's",
     {"lib/deep/x.h": '#pragma once\n#include "lib/sample.h"\n',
      **row("| `lib/deep/` | `lib/wire.h` |")},
     [NOT_ALLOWED.format("lib/deep/x.h:2", "lib/sample.h", "lib/sample.h", "lib/deep/", 16)], 1),
    ("a file's row before a folder's as long",
     {"lib/deep/x.h": '#pragma once\n#include "lib/sample.h"\n',
      **row("| `lib/deep/` | `lib/` |\n| `lib/*/x.h` | `lib/wire.h` |")},
     [NOT_ALLOWED.format("lib/deep/x.h:2", "lib/sample.h", "lib/sample.h", "lib/*/x.h", 17)], 1),
    ("a * within one name",
     {"README.md": ("| `lib/reset.cpp` |", "| `lib/*.cpp` |"),
      "lib/deep/y.cpp": '#include "app/state.h"\n'},
     [NOT_ALLOWED.format("lib/deep/y.cpp:1", "app/state.h", "app/state.h", "lib/", 13)], 1),
    ("a path up from the file's folder", {"lib/x.cpp": '#include "../app/state.h"\n'},
     [NOT_ALLOWED.format("lib/x.cpp:1", "../app/state.h", "app/state.h", "lib/", 13)], 1),
    ("a file beside it before one from the root",
     {"lib/app/state.h": "#pragma once\n", "lib/x.cpp": '#include "app/state.h"\n'},
     [PASSED.replace("7 includes in 6", "8 includes in 8")], 0),
    ("an include found nowhere", {"lib/x.cpp": '\n#include "state.h"\n'},
     ['lib/x.cpp:2: #include "state.h" is no file beside it, from the root or from tests/'], 1),
    ("an include found from tests/", {**TESTS, "lib/x.cpp": '#include "support/fake.h"\n'},
     [NOT_ALLOWED.format("lib/x.cpp:1", "support/fake.h", "tests/support/fake.h", "lib/", 13)], 1),
    ("an include in angle brackets", {"lib/wire.h": ("<cstdint>", "<app/state.h>")}, [PASSED], 0),
    ("a directive with spaces",
     {"lib/wire.h": ("<cstdint>\n", '<cstdint>\n  #  include "app/state.h"\n')},
     [NOT_ALLOWED.format("lib/wire.h:5", "app/state.h", "app/state.h", "lib/wire.h", 12)], 1),
    ("a C file no row names", {"tools/gen.c": "int main(void) { return 0; }\n"},
     ["tools/gen.c:1: no row of the layout table names this file"], 1),
    ("a row naming nothing", row("| `gone/` | nothing |"),
     ["README.md:16: `gone/` names nothing in the tree"], 1),
    ("an allowed name naming nothing",
     {"README.md": ("| `lib/` | `lib/` |", "| `lib/` | `lib/`, `lib/old.h` |")},
     ["README.md:13: `lib/old.h` names nothing in the tree"], 1),
    ("a folder with two rows", row("| `app/` | `app/` |"),
     ["README.md:16: `app/` has a row already"], 1),
    ("a row of free words", {"README.md": ("| `app/` | `lib/`, `app/` |", "| `app/` | anything |")},
     ["README.md:15: a row names files and folders in backquotes, and what they may include in "
      "backquotes or 'nothing'",
      "app/main.cpp:1: no row of the layout table names this file",
      "app/state.h:1: no row of the layout table names this file"], 1),
    ("another header",
     {"README.md": ("| file or folder | may include |", "| folder | may include |")},
     ["README.md:10: the table begins with the header '| file or folder | may include |'"], 1),
    ("no table", {"README.md": ("<!-- /layout -->", "")},
     ["README.md:1: no table between <!-- layout --> and <!-- /layout -->"], 1),
    ("a table without rows", {"README.md": ("|---|---|\n", "|---|---|\n<!-- /layout -->\n")},
     ["README.md:9: the table has no rows"], 1),
    ("a folder with a table of its own",
     {"vendor/README.md": "<!-- layout -->\n", "vendor/x.cpp": '#include "app/state.h"\n'},
     [PASSED, "layout: left out, a tree of its own: vendor/"], 0),
    ("a test tree mapped whole", TESTS, WITH_TESTS, 0),
    ("a script the map lacks", {**TESTS, "tests/support/check.sh": ""},
     ["tests/README.md:3: `support/check.sh` has no row in the map"], 1),
    ("a folder within a folder the map lacks", {**TESTS, "tests/unit/data/a.csv": ""},
     ["tests/README.md:3: `unit/data/` has no row in the map"], 1),
    ("a row of the map naming nothing",
     {**TESTS, "tests/README.md": TESTS["tests/README.md"].replace(
         "<!-- /map -->", "| `gone.py` | was |\n<!-- /map -->")},
     ["tests/README.md:9: `gone.py` names nothing in tests/"], 1),
    ("a tests/README.md without its map", {**TESTS, "tests/README.md": "# Tests\n"},
     ["tests/README.md:1: no table between <!-- map --> and <!-- /map -->"]
     + [f"tests/README.md:1: `{name}` has no row in the map"
        for name in ("run.py", "support/", "unit/")], 1),
]


def kept_tree():
    files = {}
    for folder, _, names in os.walk(KEPT):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as text:
                files[os.path.relpath(path, KEPT).replace(os.sep, "/")] = text.read()
    return files


def write(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8", newline="\n") as out:
            out.write(text)


def changed(files, changes):
    files = dict(files)
    for path, change in changes.items():
        if change is None:
            files.pop(path)
        elif isinstance(change, tuple):
            old, new = change
            if old not in files[path]:
                raise ValueError(f"{path} holds no {old!r}")
            files[path] = files[path].replace(old, new, 1)
        else:
            files[path] = change
    return files


def run(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.stdout.splitlines() + done.stderr.splitlines(), done.returncode


def main():
    kept = kept_tree()
    if BREACH not in kept["lib/filter.cpp"]:
        print(f"layout_test: bad-tree/lib/filter.cpp holds no {BREACH.strip()}")
        return 1
    without_breach = changed(kept, {"lib/filter.cpp": (BREACH, "")})
    failures = []
    with scratch_folder() as tmp:
        for n, (what, changes, lines, status) in enumerate(CASES):
            if changes is None:
                got = run(KEPT)
            else:
                root = os.path.join(tmp, str(n))
                write(root, changed(without_breach, changes))
                got = run(root)
            if got != (lines, status):
                failures.append(f"{what}: printed {got[0]} and exited {got[1]}, expected "
                                f"{lines} and {status}")
    for line in failures:
        print(f"layout_test: {line}")
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
