// What the tests of whole runs share: orrindale-host started through the system's shell (cmd
// under Wine, with the build's Unix paths shown on drive Z:), and the PNG pictures it leaves.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace gui_test {

// A text as one argument of the shell's command line; Quoted also gives a path as the
// simulator's system sees it.
std::string Argument(const std::string& text);
std::string Quoted(const std::string& text);
// The prefix that runs a command on a display of its own, with serverArgs for its X server
// (under Wine the whole test runs on one already, and it is empty). The display's authority
// file lies beside out, in the test's scratch folder.
std::string OnDisplay(const std::filesystem::path& out, const std::string& serverArgs = "");

struct HostRun {
    int exitCode = -1;
    std::string output, errors;  // standard output and standard error
};

// Plays the build's plug-in in the build's simulator into out (emptied first), prefix first:
// "PREFIX orrindale-host --out OUT OPTIONS PLUGIN".
HostRun PlayHost(const std::string& prefix, const std::filesystem::path& out,
                 const std::string& options);

std::string Read(const std::filesystem::path& file);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* At(int x, int y) const;
    unsigned Colour(int x, int y) const;
    std::set<unsigned> Colours() const;
    // The share of the pixels of a rectangle that differ from colour.
    double Differing(int x0, int y0, int x1, int y1, unsigned colour) const;
    // Pixels of the marks' red: strong red, little green and blue.
    long MarkPixels() const;
};

// Empty (0 by 0) when the file is no picture.
Picture Load(const std::filesystem::path& file);

}  // namespace gui_test
