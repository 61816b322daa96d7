// What a test needs around the component: a scratch folder for settings.json, the stand-in
// motion library's folders and journal, the registry value that points at a folder, and the
// debug output.
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"
#include "telemetry/record.h"

namespace fake {

// The folder holding the running test executable, with a trailing separator.
std::string ExecutableFolder();

// build/standin/<variant>/ ("good", "missing-entry", "null-create", "without-<entry point>"),
// trailing separator.
std::string StandInFolder(const std::string& variant);

// Points ORRINDALE_STANDIN_JOURNAL at a fresh file, in a scratch folder of its own, for the life
// of the object and reads it back.
class StandInJournal {
public:
    StandInJournal();
    ~StandInJournal();
    // Every line the stand-in wrote, in order ("load", "TiltruneMI_Create", ...).
    std::vector<std::string> Lines() const;
    // The lines without the telemetry sends, for sequence checks.
    std::vector<std::string> Calls() const;
    // Every record sent, decoded from the journal.
    std::vector<TelemetryRecord> Records() const;

private:
    ScratchFolder folder_;
    std::string path_;
};

// Sets the motion library's registry value (HKLM\SOFTWARE\Wow6432Node\Karvoss\TiltrunePM,
// InstallationPath) for the life of the object: the real registry on Windows, the in-process
// one elsewhere. An empty optional text means the key is removed.
class RegistryValue {
public:
    explicit RegistryValue(const std::u16string& folder);
    ~RegistryValue();
    static void Remove();
};

std::u16string Utf16(const std::string& text);

// Whether a parser's message names exactly this place ("Line 2, Column 1", not "Column 13"): the
// part of jsoncpp's wording that a test holds, the rest being jsoncpp's to change.
bool NamesLineAndColumn(const std::string& text, int line, int column);

// The ANSI code page of this process (GetACP) on Windows; 0 elsewhere.
int AnsiCodePage();

// The threads of this process now.
int ThreadCount();

// Collects what the component writes to the debug output while it lives. On POSIX that is
// standard error; on Windows the OutputDebugString messages, seen in-process through the
// exception that OutputDebugString raises for a debugger.
class DebugOutput {
public:
    DebugOutput();
    ~DebugOutput();
    // The messages so far, one entry per message, without trailing line feeds.
    std::vector<std::string> Messages();

private:
    std::vector<std::string> collected_;
    bool capturing_ = false;
};

}  // namespace fake
