#!/usr/bin/python3
"""Holds the simulator and its motion recorder to one way between texts and paths.

    check_paths.py BUILD_DIR

Texts are UTF-8 throughout tools/host and tools/motion-recorder, and a path is made from its text
by host::PathFromUtf8 alone and handed on as text by host::Utf8FromPath alone (tools/host/os.h).
On Windows every other way reads or writes the ANSI code page: a folder named outside ASCII comes
back another, and a file is not found or not written. The compiler sees what the source does not
spell, a std::string handed where a path is taken, so each .cpp of the two folders is read by
clang-query (clang-tools-14) with the flags BUILD_DIR compiles it with
(compile_commands.json), for that build's target (x86_64-w64-mingw32 for the windows preset,
whose Windows branches are then read too); every header they include is read with them. A
finding, in a file of the two folders and outside the two functions:

  made      a path constructed from anything but a path (a std::string converted where a path is
            taken, std::filesystem::path(text), a wide text), other than a string literal or a
            constexpr constant (the project's file names: dir / kSummaryFile)
  assigned  a path given a text (=, +=, assign, append, concat)
  u8path    std::filesystem::u8path called
  text      a path turned into a text: string(), u8string(), their generic_ forms, ...
  streamed  a path written to or read from a stream
  native    the system's own forms of a path (c_str(), native(), wstring(), the conversion to
            the native string) outside the files that make system calls (os.cpp, files.cpp)
  opened    a file opened by a text, not a path: a file stream constructed from one, or fopen and
            the C library's other calls by name outside os.cpp, files.cpp and the recorder's
            OpenNamedFile (which hands the environment's text to the system as it is)

Exits 1 with one line per finding, FILE:LINE: the rule, the line; or with the reason when a
source of the two folders is not compiled in BUILD_DIR or does not compile for the check.
"""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import scratch_folder  # noqa: E402

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FOLDERS = ("tools/host", "tools/motion-recorder")
CLANG = "clang++-14"
CLANG_QUERY = "clang-query-14"
ONE_WAY = ("::host::PathFromUtf8", "::host::Utf8FromPath")

RULES = {
    "made": "a path made from a text, not by PathFromUtf8",
    "assigned": "a path given a text, not made by PathFromUtf8",
    "u8path": "u8path called, not PathFromUtf8",
    "text": "a path turned into a text, not by Utf8FromPath",
    "streamed": "a path through a stream, not as Utf8FromPath's text",
    "native": "the system's form of a path outside the files that make system calls",
    "opened": "a file opened by a text, not by a path",
}

ONE_WAY_NAMES = ", ".join(f'"{name}"' for name in ONE_WAY)
QUERY = rf"""
set output diag
set bind-root false
let inTools isExpansionInFileMatching("/tools/(host|motion-recorder)/[^/]+$")
let systemCalls isExpansionInFileMatching("/tools/host/(os|files)[.]cpp$")
let pathClass cxxRecordDecl(hasName("::std::filesystem::path"))
let pathType hasUnqualifiedDesugaredType(recordType(hasDeclaration(pathClass)))
let oneWay hasAncestor(functionDecl(hasAnyName({ONE_WAY_NAMES})))
let constant ignoringParenImpCasts(anyOf(stringLiteral(), declRefExpr(to(varDecl(isConstexpr())))))
let fromText hasAnyName("operator=", "operator+=", "assign", "append", "concat")
let takesText cxxMethodDecl(ofClass(pathClass), fromText, unless(hasParameter(0, hasType(references(pathClass)))))
match cxxConstructExpr(inTools, unless(oneWay), hasType(pathType), unless(hasDeclaration(cxxConstructorDecl(anyOf(isCopyConstructor(), isMoveConstructor(), isDefaultConstructor())))), unless(hasArgument(0, constant))).bind("made")
match cxxMemberCallExpr(inTools, unless(oneWay), callee(takesText)).bind("assigned")
match cxxOperatorCallExpr(inTools, unless(oneWay), callee(takesText)).bind("assigned")
match callExpr(inTools, unless(oneWay), callee(functionDecl(hasName("::std::filesystem::u8path")))).bind("u8path")
match cxxMemberCallExpr(inTools, unless(oneWay), callee(cxxMethodDecl(ofClass(pathClass), hasAnyName("string", "u8string", "u16string", "u32string", "generic_string", "generic_u8string", "generic_u16string", "generic_u32string")))).bind("text")
match cxxOperatorCallExpr(inTools, hasAnyOverloadedOperatorName("<<", ">>"), hasAnyArgument(hasType(pathType))).bind("streamed")
match cxxMemberCallExpr(inTools, unless(systemCalls), callee(cxxMethodDecl(ofClass(pathClass), anyOf(hasAnyName("c_str", "native", "wstring", "generic_wstring"), cxxConversionDecl())))).bind("native")
let fileStream matchesName("^::std::basic_(i|o)?fstream$")
match cxxConstructExpr(inTools, hasDeclaration(cxxConstructorDecl(ofClass(fileStream))), hasArgument(0, unless(hasType(pathType)))).bind("opened")
match cxxMemberCallExpr(inTools, callee(cxxMethodDecl(hasName("open"), ofClass(fileStream))), hasArgument(0, unless(hasType(pathType)))).bind("opened")
match callExpr(inTools, unless(systemCalls), unless(hasAncestor(functionDecl(hasName("OpenNamedFile")))), callee(functionDecl(hasAnyName("::fopen", "::std::fopen", "::_wfopen", "::freopen", "::std::freopen", "::remove", "::std::remove", "::rename", "::std::rename", "::open", "::_wopen", "::CreateFileA", "::CreateFileW", "::LoadLibraryA", "::LoadLibraryW", "::dlopen")))).bind("opened")
"""

FINDING = re.compile(r"^(/[^:\n]+):(\d+):\d+: note: \"(\w+)\" binds here$", re.M)


def library_folders(compiler, known={}):
    """The folders of the C++ library's headers that compiler reads (GCC's libstdc++ of that
    target: clang would look for another version of it for MinGW and find none)."""
    if compiler not in known:
        run = subprocess.run([compiler, "-xc++", "-E", "-v", "-"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
        listed = run.stderr.split("#include <...> search starts here:")[-1]
        listed = listed.split("End of search list.")[0].split()
        known[compiler] = [os.path.normpath(d) for d in listed if "/c++" in d]
    return known[compiler]


def clang_arguments(entry):
    """The compile command's arguments that clang needs to read the file as the build does: the
    target and its C++ library, definitions, include folders and the language standard."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = [CLANG]
    if "mingw32" in os.path.basename(args[0]):
        kept.append("--target=x86_64-w64-mingw32")
    kept.append("-nostdinc++")
    for folder in library_folders(args[0]):
        kept += ["-isystem", folder]
    i = 1
    while i < len(args):
        arg = args[i]
        if arg in ("-I", "-isystem", "-D", "-include"):
            kept += [arg, args[i + 1]]
            i += 1
        elif arg.startswith(("-I", "-D", "-std=", "-isystem")):
            kept.append(arg)
        i += 1
    # What the check reads it for is the code, not the build's warnings.
    return kept + ["-w", "-c", entry["file"]]


def sources(root):
    """Every .cpp of the two folders under root."""
    found = []
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            found += [os.path.join(base, n) for n in sorted(names) if n.endswith(".cpp")]
    return sorted(found)


def check(files, entries, root):
    """The findings for files (absolute paths under root), each compiled as its entry of the
    compile database entries (a list of its entries) says: (file relative to root, line, rule,
    the line's text); a file without an entry or one clang cannot read is a finding of its own
    (line 0, "not compiled", the reason)."""
    by_file = {}
    for entry in entries:
        file = os.path.normpath(os.path.join(entry.get("directory", ""), entry["file"]))
        # The simulator's own compile of a file before a test's of the same file.
        if file not in by_file or "orrindale-host.dir" in entry.get("output", entry.get("command", "")):
            by_file[file] = dict(entry, file=file)
    findings = []
    with scratch_folder() as tmp:
        database = []
        for file in files:
            if file in by_file:
                database.append({"directory": tmp, "file": file,
                                 "arguments": clang_arguments(by_file[file])})
            else:
                findings.append((os.path.relpath(file, root), 0, "not compiled",
                                 "the build compiles it nowhere, so it is not checked"))
        with open(os.path.join(tmp, "compile_commands.json"), "w") as f:
            json.dump(database, f)
        with open(os.path.join(tmp, "query"), "w") as f:
            f.write(QUERY)

        def query(file):
            run = subprocess.run([CLANG_QUERY, "-p", tmp, "-f", os.path.join(tmp, "query"), file],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True)
            return file, run

        with ThreadPoolExecutor(max_workers=2) as pool:
            runs = list(pool.map(query, [e["file"] for e in database]))
    seen = set()
    for file, run in runs:
        errors = [line for line in (run.stdout + run.stderr).splitlines()
                  if re.search(r"\berror: ", line) or line.startswith("Error ")]
        if run.returncode != 0 or errors:
            findings.append((os.path.relpath(file, root), 0, "not compiled",
                             "; ".join(errors[:3]) or f"clang-query exited with {run.returncode}"))
            continue
        for where, line, rule in FINDING.findall(run.stdout):
            where = os.path.normpath(where)
            key = (where, int(line), rule)
            if key in seen:
                continue  # a header, read with each file that includes it
            seen.add(key)
            with open(where, encoding="utf-8", errors="replace") as f:
                text = f.read().split("\n")[int(line) - 1].strip()
            findings.append((os.path.relpath(where, root), int(line), rule, text))
    return sorted(findings)


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    findings = check(sources(SOURCE), entries, SOURCE)
    for file, line, rule, text in findings:
        print(f"check_paths: {file}:{line}: {RULES.get(rule, rule)} ({rule}): {text}")
    print(f"check_paths: {len(sources(SOURCE))} sources read for "
          f"{'Windows' if any('mingw32' in e.get('command', '') for e in entries) else 'this system'}"
          f", {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
