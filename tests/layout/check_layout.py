#!/usr/bin/env python3
"""Holds the tree's includes to the layout table of its README.md, and the map of tests/README.md
to the folders and scripts of tests/.
    check_layout.py [ROOT]

The layout table stands between the lines <!-- layout --> and <!-- /layout --> of ROOT/README.md,
its columns "file or folder | may include". A row names files or folders in backquotes, separated
by commas, and what their files may include, the same way, or "nothing". A folder ends in "/" and
stands for every file under it; a * in a file's name stands for any characters of that name. A
file's row is the most particular one that names it: a file before a folder, a longer name before
a shorter. A file's own folder is allowed only where its row names it. Every name of the table
must name something in the tree, so that a rename shows.

Every quoted #include of every C and C++ file is found as the compiler finds it: beside the
including file, else from the root, else from tests/ (where the test support's includes start);
an include found nowhere is a breach too. <...> includes are not checked. A folder whose
README.md holds a layout table of its own is a tree of its own and is left out.

When ROOT/tests/README.md exists, its map (the table between <!-- map --> and <!-- /map -->,
columns "file or folder | what") names in its first column every folder under tests/ and every
.py, .sh and .cmake file there, by the path from tests/ (`unit/`, `support/scratch.py`), and
nothing that is not there.

Prints one line per breach, each beginning "file:line:", and exits 1; exits 0, saying what it
checked, when the tree holds to both.
"""
import fnmatch
import os
import re
import sys

SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp")
SCRIPTS = (".py", ".sh", ".cmake")
INCLUDE_ROOTS = ("", "tests/")
SKIPPED_AT_ROOT = {"build", "out"}
LAYOUT = ("<!-- layout -->", "<!-- /layout -->", ["file or folder", "may include"])
MAP = ("<!-- map -->", "<!-- /map -->", ["file or folder", "what"])
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
NAMES = re.compile(r"`[^`]+`(, `[^`]+`)*")
QUOTED = re.compile(r"`([^`]+)`")


def table(root, readme, kind):
    """The rows of a marked table as (line number, cells), the header and rule left out, and the
    breaches of its form."""
    begin, end, header = kind
    with open(os.path.join(root, readme), encoding="utf-8") as text:
        lines = text.read().splitlines()
    if begin not in lines or end not in lines or lines.index(end) < lines.index(begin):
        return [], [f"{readme}:1: no table between {begin} and {end}"]
    rows, problems, headed = [], [], False
    start = lines.index(begin) + 1
    for number in range(start, lines.index(end)):
        line = lines[number].strip()
        if not line.startswith("|"):
            continue
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if not headed:
            headed = True
            if cells != header:
                problems.append(f"{readme}:{number + 1}: the table begins with the header "
                                f"'| {' | '.join(header)} |'")
            continue
        if set(line) <= set("|-: "):
            continue
        rows.append((number + 1, cells))
    if not rows and not problems:
        problems.append(f"{readme}:{start}: the table has no rows")
    return rows, problems


class Row:
    def __init__(self, line, keys, allowed):
        self.line, self.keys, self.allowed = line, keys, allowed


def read_layout(root):
    rows = []
    cells_of, problems = table(root, "README.md", LAYOUT)
    for line, cells in cells_of:
        if (len(cells) != 2 or not NAMES.fullmatch(cells[0])
                or not (cells[1] == "nothing" or NAMES.fullmatch(cells[1]))):
            problems.append(f"README.md:{line}: a row names files and folders in backquotes, and "
                            f"what they may include in backquotes or 'nothing'")
            continue
        rows.append(Row(line, QUOTED.findall(cells[0]), QUOTED.findall(cells[1])))
    return rows, problems


def names(path, entry):
    """Whether a table's entry (a folder, a file or a file with *) names path; a * stands within
    one name of the path, never for a folder and its files."""
    if entry.endswith("/"):
        return path.startswith(entry)
    return path.count("/") == entry.count("/") and fnmatch.fnmatchcase(path, entry)


def own_tree(folder):
    readme = os.path.join(folder, "README.md")
    if not os.path.isfile(readme):
        return False
    with open(readme, encoding="utf-8") as text:
        return LAYOUT[0] in text.read().splitlines()


def walk(root):
    """Every file and folder under root as paths from it (a folder's with a "/"), without the
    build trees, hidden folders and trees of their own, which come third."""
    files, folders, left_out = [], [], []
    for folder, subfolders, found in os.walk(root):
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        relative = "" if relative == "." else relative + "/"
        kept = []
        for sub in sorted(subfolders):
            if sub.startswith(".") or sub == "__pycache__":
                continue
            if relative == "" and sub in SKIPPED_AT_ROOT:
                continue
            if own_tree(os.path.join(folder, sub)):
                left_out.append(relative + sub + "/")
                continue
            kept.append(sub)
            folders.append(relative + sub + "/")
        subfolders[:] = kept
        files.extend(relative + name for name in sorted(found))
    return files, folders, left_out


def row_of(rows, path):
    best, rank = None, None
    for row in rows:
        for key in row.keys:
            if names(path, key):
                this = (not key.endswith("/"), len(key))
                if rank is None or this > rank:
                    best, rank = row, this
    return best


def resolve(including, target, everything):
    here = os.path.dirname(including)
    for base in (here,) + INCLUDE_ROOTS:
        path = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if path in everything:
            return path
    return None


def check_includes(root, rows, files):
    """The breaches of the includes, and how many includes were checked."""
    problems, checked = [], 0
    everything = set(files)
    for path in files:
        if not path.endswith(SOURCES):
            continue
        row = row_of(rows, path)
        if row is None:
            problems.append(f"{path}:1: no row of the layout table names this file")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                checked += 1
                target = match.group(1)
                found = resolve(path, target, everything)
                if found is None:
                    problems.append(f'{path}:{number}: #include "{target}" is no file beside '
                                    f"it, from the root or from tests/")
                elif not any(names(found, entry) for entry in row.allowed):
                    problems.append(f'{path}:{number}: #include "{target}" ({found}) is not '
                                    f"allowed by the row {', '.join(row.keys)} "
                                    f"(README.md:{row.line})")
    return problems, checked


def check_rows(rows, files):
    """Every name of the table names something in the tree, and no file or folder has two rows."""
    problems, seen = [], set()
    for row in rows:
        for key in row.keys:
            if key in seen:
                problems.append(f"README.md:{row.line}: `{key}` has a row already")
            seen.add(key)
        for entry in row.keys + row.allowed:
            if not any(names(path, entry) for path in files):
                problems.append(f"README.md:{row.line}: `{entry}` names nothing in the tree")
    return problems


def check_tests_map(root, files, folders):
    """The breaches of tests/README.md's map, and how many names it holds."""
    readme = "tests/README.md"
    if not os.path.isfile(os.path.join(root, readme)):
        return [], 0
    rows, problems = table(root, readme, MAP)
    mapped = set()
    for line, cells in rows:
        if len(cells) != 2 or not NAMES.fullmatch(cells[0]) or not cells[1]:
            problems.append(f"{readme}:{line}: a row names files and folders in backquotes, and "
                            f"says what they are")
            continue
        for name in QUOTED.findall(cells[0]):
            mapped.add(name)
            if not os.path.exists(os.path.join(root, "tests", name)):
                problems.append(f"{readme}:{line}: `{name}` names nothing in tests/")
    wanted = [path[len("tests/"):] for path in folders + files
              if path.startswith("tests/") and path != "tests/"
              and (path.endswith("/") or path.endswith(SCRIPTS))]
    begin = 1
    with open(os.path.join(root, readme), encoding="utf-8") as text:
        lines = text.read().splitlines()
        if MAP[0] in lines:
            begin = lines.index(MAP[0]) + 1
    problems += [f"{readme}:{begin}: `{name}` has no row in the map" for name in sorted(wanted)
                 if name not in mapped]
    return problems, len(mapped)


def main():
    if len(sys.argv) > 2:
        print(__doc__.split("\n")[1].strip(), file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", ".."))
    if not os.path.isfile(os.path.join(root, "README.md")):
        print(f"README.md:1: no such file in {root}")
        return 1
    files, folders, left_out = walk(root)
    rows, problems = read_layout(root)
    included, checked = check_includes(root, rows, files) if rows else ([], 0)
    problems += check_rows(rows, files) + included
    mapping, mapped = check_tests_map(root, files, folders)
    problems += mapping
    for problem in problems:
        print(problem)
    if problems:
        return 1
    sources = sum(1 for path in files if path.endswith(SOURCES))
    print(f"layout: {checked} includes in {sources} files, each allowed by its row")
    if mapped:
        print(f"layout: tests/README.md maps {mapped} folders and scripts, all of tests/")
    for tree in left_out:
        print(f"layout: left out, a tree of its own: {tree}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
