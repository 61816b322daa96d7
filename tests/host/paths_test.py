#!/usr/bin/python3
"""check_paths.py on small sources written here, one case a row: what each finds, by file, line
and rule, and what it must let pass (the two functions, constants, the files that make system
calls).

    paths_test.py [COMPILER]

COMPILER is the compiler whose target and C++ library the cases are read for (default c++; the
windows preset gives MinGW's, whose path converts through the ANSI code page).
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from scratch import scratch_folder  # noqa: E402

spec = importlib.util.spec_from_file_location("check_paths", os.path.join(HERE, "check_paths.py"))
check_paths = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_paths)

HEAD = """#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "tools/host/os.h"
#ifdef _WIN32
#define OPEN(name) _wfopen(name, L"rb")
#else
#define OPEN(name) std::fopen(name, "rb")
#endif
"""
LINE = HEAD.count("\n")  # the cases' lines are counted after HEAD

# (what, {file under the scratch folder: its code after HEAD; None for a file the build does
# not compile}, the findings as (file, line after HEAD, rule))
CASES = [
    ("the two functions and constants", {"tools/host/a.cpp": """
constexpr const char* kName = "summary.txt";
std::string Twice(const std::string& text) {
    const std::filesystem::path folder = host::PathFromUtf8(text);
    std::ifstream in(folder / kName);
    return host::Utf8FromPath(folder / "settings.json");
}"""}, []),
    ("a std::string handed where a path is taken", {"tools/host/a.cpp": """
bool Here(const std::filesystem::path& file);
bool Found(const std::string& text) { return Here(text); }"""},
     [("tools/host/a.cpp", 3, "made")]),
    ("a path made from a text, a name that is no constant, a wide text", {"tools/host/a.cpp": """
std::filesystem::path Made(const std::string& text) { return std::filesystem::path(text); }
std::filesystem::path Joined(const std::filesystem::path& dir, const std::string& text) {
    return dir / text;
}
std::filesystem::path Named(const std::filesystem::path& dir) {
    const char* name = std::getenv("NAME");
    return dir / name;
}
std::filesystem::path Wide(const std::wstring& text) { return std::filesystem::path(text); }"""},
     [("tools/host/a.cpp", 2, "made"), ("tools/host/a.cpp", 4, "made"),
      ("tools/host/a.cpp", 8, "made"), ("tools/host/a.cpp", 10, "made")]),
    ("a path given a text", {"tools/host/a.cpp": """
void Given(std::filesystem::path& path, const std::string& text) {
    path = text;
    path += text;
    path.append(text);
    path.concat(text);
}"""}, [("tools/host/a.cpp", n, "assigned") for n in (3, 4, 5, 6)]),
    ("u8path and a function of the same name elsewhere", {"tools/host/a.cpp": """
namespace other {
std::filesystem::path PathFromUtf8(const std::string& text) { return std::filesystem::u8path(text); }
}"""}, [("tools/host/a.cpp", 3, "u8path")]),
    ("a path turned into a text", {"tools/host/a.cpp": """
std::string Said(const std::filesystem::path& path) {
    return path.string() + path.u8string() + path.generic_u8string() + path.filename().string();
}"""}, [("tools/host/a.cpp", 3, "text")]),
    ("a path through a stream", {"tools/host/a.cpp": """
std::string Streamed(const std::filesystem::path& path) {
    std::ostringstream out;
    out << path;
    return out.str();
}"""}, [("tools/host/a.cpp", 4, "streamed")]),
    ("the system's forms outside the files that make system calls", {"tools/host/a.cpp": """
std::size_t Native(const std::filesystem::path& path) {
    return path.native().size() + static_cast<std::filesystem::path::string_type>(path).size();
}
bool Opened(const std::filesystem::path& path) { return OPEN(path.c_str()) != nullptr; }
"""}, [("tools/host/a.cpp", 3, "native"), ("tools/host/a.cpp", 5, "native"),
       ("tools/host/a.cpp", 5, "opened")]),
    ("the system's forms in the files that make them", {"tools/host/files.cpp": """
std::size_t Native(const std::filesystem::path& path) { return path.native().size(); }
bool Opened(const std::filesystem::path& path) { return OPEN(path.c_str()) != nullptr; }
"""}, []),
    ("a file opened by a text", {"tools/motion-recorder/a.cpp": """
bool Opened(const std::string& text) {
    std::ifstream in(text);
    std::ofstream out;
    out.open(text);
    return std::fopen(text.c_str(), "rb") != nullptr;
}
std::FILE* OpenNamedFile(const char* name) { return std::fopen(name, "ab"); }"""},
     [("tools/motion-recorder/a.cpp", n, "opened") for n in (3, 5, 6)]),
    ("in a header, found once for the two files that include it", {
        "tools/host/a.h": """
inline std::string Said(const std::filesystem::path& path) { return path.string(); }""",
        "tools/host/a.cpp": '#include "tools/host/a.h"\n',
        "tools/host/b.cpp": '#include "tools/host/a.h"\n'},
     [("tools/host/a.h", 2, "text")]),
    ("outside the two folders", {"tests/host/a.cpp": """
std::string Said(const std::filesystem::path& path) { return path.string(); }"""}, []),
    ("a file the build does not compile, and one that does not compile", {
        "tools/host/a.cpp": None, "tools/host/b.cpp": "int Broken( {"},
     [("tools/host/a.cpp", -LINE, "not compiled"), ("tools/host/b.cpp", -LINE, "not compiled")]),
]


def main():
    compiler = sys.argv[1] if len(sys.argv) > 1 else "c++"
    failures = []
    with scratch_folder() as tmp:
        for n, (what, files, wanted) in enumerate(CASES):
            root = os.path.join(tmp, str(n))
            entries = []
            for name, code in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(HEAD + (code or ""))
                if code is not None and name.endswith(".cpp"):
                    entries.append({"directory": root, "file": path,
                                    "command": f"{compiler} -std=c++17 -I{root} "
                                               f"-I{check_paths.SOURCE} -c {path}"})
            sources = [os.path.join(root, name) for name in sorted(files)
                       if name.endswith(".cpp") and name.startswith("tools/")]
            got = [(file, line - LINE, rule)
                   for file, line, rule, _ in check_paths.check(sources, entries, root)]
            if got != sorted(wanted):
                failures.append(f"{what}: {got}, expected {sorted(wanted)}")
    for line in failures:
        print(f"paths_test: {line}")
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
