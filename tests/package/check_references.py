#!/usr/bin/python3
"""Checks that the texts in the user's packages name only files that a package holds.

    check_references.py ZIP...

Every text file in each ZIP (.txt and .md whole, of a .py the docstring that its --help shows)
is read, and every file name it mentions must resolve. A file name is a name ending in .md, .txt, .png, .py or .zip, bare or with folders
(`capture-format.md`, `recorder-not-the-motion-library\\README.txt`). It resolves:

  - written "NAME in Orrindale-<version>-win64-bench.zip" (any ZIP's name, <version> or the
    version itself): to an entry NAME of that ZIP, which must be among those given;
  - a ZIP's name alone: to one of the ZIPs given;
  - otherwise: to an entry of the ZIP that holds the text, by its place from the ZIP's root.

Names of files that a run of orrindale-host or a user makes, never a package (summary.txt,
window-1020.png, ...), are not references (MADE below). Exits 1 with one line per name that
resolves to nothing: the ZIP, the text, its line, the name.
"""

import ast
import re
import sys
import zipfile

TEXTS = (".txt", ".md", ".py")
NAME = r"[A-Za-z0-9_<>*.\-]+(?:[/\\][A-Za-z0-9_<>*.\-]+)*\.(?:md|txt|png|py|zip)"
# NAME, then optionally " in ZIP": the words may stand on two lines.
REFERENCE = re.compile(rf"(?<![\w./\\<>*-])({NAME})(?![\w/\\-])"
                       rf"(?:\s+in\s+(?:the\s+)?(Orrindale-[A-Za-z0-9<>.\-]+\.zip))?")
# Files that a run writes into its output folder or the plug-in into its own, named in the texts
# as what the reader will find there.
MADE = re.compile(r"(?:.*/)?(?:summary\.txt|library-journal\.txt|drive\.png|sends\.png"
                  r"|(?:window|scope)-(?:\d+|FRAME|\*)\.(?:png|txt))")


def read_text(z, name):
    """The text of an entry as the reader sees it, and the line its first line stands on: a
    Python file's docstring, the rest being code."""
    text = z.read(name).decode("utf-8", "replace")
    if not name.endswith(".py"):
        return text, 1
    body = ast.parse(text).body
    if body and isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant) \
            and isinstance(body[0].value.value, str):
        return ast.get_source_segment(text, body[0]), body[0].lineno
    return "", 1


def zip_key(name):
    """A ZIP's name with its version as <version>."""
    return re.sub(r"^Orrindale-[^-]+-", "Orrindale-<version>-", name.replace("\\", "/").split("/")[-1])


def check(paths):
    """The names that resolve to nothing, as (zip, text, line, name)."""
    entries = {}
    for path in paths:
        with zipfile.ZipFile(path) as z:
            entries[zip_key(path)] = (path, set(z.namelist()))
    dangling = []
    for key, (path, names) in entries.items():
        with zipfile.ZipFile(path) as z:
            for text_name in sorted(n for n in names if n.endswith(TEXTS)):
                text, first_line = read_text(z, text_name)
                for m in REFERENCE.finditer(text):
                    name = m.group(1).replace("\\", "/")
                    if name.startswith("./"):
                        name = name[2:]
                    in_zip = m.group(2)
                    if in_zip is not None:
                        other = entries.get(zip_key(in_zip))
                        found = other is not None and name in other[1]
                    elif name.endswith(".zip"):
                        found = zip_key(name) in entries
                    else:
                        found = name in names or MADE.fullmatch(name) is not None
                    if not found:
                        line = text.count("\n", 0, m.start()) + first_line
                        shown = m.group(0).split()[0] + (f" in {in_zip}" if in_zip else "")
                        dangling.append((path, text_name, line, shown))
    return dangling


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    dangling = check(sys.argv[1:])
    for path, text, line, name in dangling:
        print(f"check_references: {path}: {text}:{line}: {name} is in no package where it says")
    return 1 if dangling else 0


if __name__ == "__main__":
    sys.exit(main())
