// The report's writer is started by its argument list: each argument arrives as it was given,
// whatever it holds, and nothing in it is run.
#include "tools/host/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

namespace host {
namespace {

// An argument list and the one command line it must become. The table of these is checked on every
// platform as text, and on Windows is also split back by the system's own parser. The RunProgram
// tests then start real programs: cmd.exe on Windows, Python elsewhere, where the child writes
// down the arguments it received. Both sides check that the exit status comes back, and a program
// that is not there must be reported as not started.
struct QuotingCase {
    std::vector<std::string> argv;
    std::string line;
};

const QuotingCase kQuoting[] = {
    {{"plain"}, "plain"},
    {{""}, "\"\""},
    {{"two words"}, "\"two words\""},
    {{"tab\there"}, "\"tab\there\""},
    {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
    {{"C:\\dir\\file"}, "C:\\dir\\file"},
    {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
    {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},
    {{"python.exe", "--scenario=<i>x</i> & 'y' | z.csv", "--", "Z:\\out dir\\"},
     "python.exe \"--scenario=<i>x</i> & 'y' | z.csv\" -- \"Z:\\out dir\\\\\""},
};

TEST(WindowsCommandLine, QuotesWhatTheRuntimeWouldSplit) {
    for (const QuotingCase& c : kQuoting) {
        EXPECT_EQ(WindowsCommandLine(c.argv), c.line) << c.line;
    }
}

#ifdef _WIN32
TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
    for (const QuotingCase& c : kQuoting) {
        // The first argument is the program, which CommandLineToArgvW reads by other rules.
        std::vector<std::string> argv = {"program.exe"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        const std::string line = WindowsCommandLine(argv);
        // Widened character by character, which is exact only because the table is plain ASCII;
        // the same holds for the narrowing below.
        const std::wstring wide(line.begin(), line.end());
        int count = 0;
        LPWSTR* parts = CommandLineToArgvW(wide.c_str(), &count);
        ASSERT_NE(parts, nullptr);
        std::vector<std::string> back;
        for (int i = 0; i < count; ++i) {
            const std::wstring part = parts[i];
            std::string narrow;
            for (wchar_t ch : part) narrow += static_cast<char>(ch);
            back.push_back(narrow);
        }
        // The system returns the array and its strings as one block, so it is freed once, after
        // the parts are copied.
        LocalFree(parts);
        EXPECT_EQ(back, argv) << line;
    }
}

// The command line goes wide: a folder named in other languages arrives whole, whatever the ANSI
// code page.
TEST(RunProgram, PassesAFolderNamedInAnyLanguage) {
    const std::string cmd = FindOnPath("cmd.exe");
    ASSERT_FALSE(cmd.empty());
    const fake::ScratchFolder scratch;
    // u8path reads the bytes as UTF-8; a path made from the plain string would go through the ANSI
    // code page on Windows.
    const std::filesystem::path dir =
        scratch.Dir() / std::filesystem::u8path("orrindale-child J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    // mkdir is built into cmd.exe and is no program of its own. The check on the folder below asks
    // for the exact name, so a garbled one fails even with status 0.
    const ProgramRun run = RunProgram({cmd, "/c", "mkdir", dir.u8string()});
    EXPECT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(RunProgram, GivesTheExitStatus) {
    const std::string cmd = FindOnPath("cmd.exe");
    ASSERT_FALSE(cmd.empty());
    const ProgramRun run = RunProgram({cmd, "/c", "exit 3"});
    EXPECT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.status, 3);
}
#else
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RunProgram, PassesEachArgumentAsGivenAndRunsNothingInIt) {
    const fake::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.Dir();
    const std::filesystem::path seen = dir / "argv.txt";
    const std::filesystem::path touched = dir / "touched";
    // The first three after "two words" would each create the touched file if a shell read them.
    // The others would be lost or changed by careless quoting: mixed quotes, an empty argument,
    // and one that looks like an option.
    const std::vector<std::string> args = {"two words", "$(touch " + touched.string() + ")",
                                           "`touch " + touched.string() + "`",
                                           "; touch " + touched.string(), "<i>'q'\"</i>", "",
                                           "--flag"};
    std::vector<std::string> argv = {
        ORRINDALE_PYTHON, "-c",
        "import sys; open(sys.argv[1], 'w').write('\\n'.join(sys.argv[2:]))", seen.string()};
    // Python's sys.argv[0] is "-c" and [1] the file to write, so the arguments under test start at
    // [2].
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun run = RunProgram(argv);
    EXPECT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.status, 0) << run.error;
    std::string expected;
    // The empty argument shows as an empty line before --flag; were it dropped on the way, that
    // line would be missing.
    for (std::size_t i = 0; i < args.size(); ++i) expected += (i ? "\n" : "") + args[i];
    EXPECT_EQ(Read(seen), expected);
    EXPECT_FALSE(std::filesystem::exists(touched));
}

TEST(RunProgram, GivesTheExitStatus) {
    // A status other than 0 is still a program that started: started and status are separate
    // answers.
    const ProgramRun run = RunProgram({ORRINDALE_PYTHON, "-c", "raise SystemExit(3)"});
    EXPECT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.status, 3);
}
#endif

TEST(RunProgram, SaysWhyAProgramThatIsNotThereDoesNotStart) {
    const fake::ScratchFolder scratch;
    const std::string missing = (scratch.Dir() / "no-such-program").string();
    const ProgramRun run = RunProgram({missing, "x"});
    EXPECT_FALSE(run.started);
    // Only the beginning is compared, since the reason after the colon may differ between systems.
    EXPECT_EQ(run.error.rfind("cannot start " + missing + ": ", 0), 0u) << run.error;
}

}  // namespace
}  // namespace host
