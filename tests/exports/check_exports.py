#!/usr/bin/env python3
"""Checks what a built module shows the loader: its exported names and, for a Windows DLL or
executable, the DLLs it imports from.

  check_exports.py FILE --tool TOOL [--listing LISTING] [--prefix PREFIX] [--exact NAME...]
                   [--imports DLL...]

TOOL is `nm` for an ELF shared object (read with -D --defined-only) or `objdump` for a PE DLL
(read with -p). --exact names the exports that must be there and nothing else; with --prefix,
only the exports that start with it are compared, since a test double may carry runtime symbols
besides; without --exact the module must export nothing. For a PE file every import must come
from a Windows system DLL, so that the file runs with nothing beside it, and with --imports the
DLLs imported must be exactly those named (in any case). --listing reads the tool's output from a file instead of running it. Exit status 1 lists
each finding; 2 means the file could not be read.
"""
import argparse
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "user32.dll", "ntdll.dll",
               "gdi32.dll", "opengl32.dll", "dwmapi.dll", "imm32.dll"}


def is_system_dll(name):
    lower = name.lower()
    return lower in SYSTEM_DLLS or lower.startswith("api-ms-win-")


def elf_exports(listing):
    names = set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 2:
            names.add(fields[-1].split("@")[0])
    return names


def pe_tables(listing):
    exports, imports = set(), []
    in_names = False
    for line in listing.splitlines():
        match = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if match:
            imports.append(match.group(1))
            continue
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_names = True
            continue
        if in_names:
            match = re.match(r"\s*\[\s*\d+\]\s+(?:\+base\[\s*\d+\]\s+[0-9a-fA-F]+\s+)?(\S+)\s*$", line)
            if match:
                exports.add(match.group(1))
            else:
                in_names = False
    return exports, imports


def read_listing(args):
    if args.listing:
        with open(args.listing, encoding="utf-8") as file:
            return file.read()
    is_pe = "objdump" in args.tool
    command = [args.tool, "-p", args.file] if is_pe else [args.tool, "-D", "--defined-only", args.file]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        print(f"error: {' '.join(command)} failed with status {result.returncode}")
        sys.exit(2)
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--listing")
    parser.add_argument("--prefix", default="")
    parser.add_argument("--exact", nargs="*", default=[])
    parser.add_argument("--imports", nargs="+")
    args = parser.parse_args()

    listing = read_listing(args)
    findings = []
    if "objdump" in args.tool:
        exports, imports = pe_tables(listing)
        if not imports:
            findings.append("no import table found in the objdump listing")
        for dll in imports:
            if not is_system_dll(dll):
                findings.append(f"imports from {dll}, which is not a Windows system DLL")
        if args.imports is not None:
            shown_dlls = {dll.lower(): dll for dll in imports}
            expected_dlls = {dll.lower(): dll for dll in args.imports}
            for key in sorted(shown_dlls.keys() - expected_dlls.keys()):
                findings.append(f"unexpected import {shown_dlls[key]}")
            for key in sorted(expected_dlls.keys() - shown_dlls.keys()):
                findings.append(f"missing import {expected_dlls[key]}")
    else:
        exports = elf_exports(listing)

    shown = {name for name in exports if name.startswith(args.prefix)}
    expected = set(args.exact)
    for name in sorted(shown - expected):
        findings.append(f"unexpected export {name}")
    for name in sorted(expected - shown):
        findings.append(f"missing export {name}")

    if findings:
        print(f"{args.file}:")
        for finding in findings:
            print(f"  {finding}")
        return 1
    print(f"{args.file}: exports {', '.join(sorted(shown)) or 'nothing'}")
    if "objdump" in args.tool:
        print(f"{args.file}: imports {', '.join(imports)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
