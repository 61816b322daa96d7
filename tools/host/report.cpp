/*
 * Puts a run's files and facts on one HTML page, by way of a Python script or, failing that, a
 * plainer page built here. WriteReport tries the script first; each way it can fail leaves a
 * reason, which goes both into the plain page and back to the caller. The plain page is built as
 * one string from the texts and pictures found in the run's folder, so those must be written
 * before WriteReport is called. Text from the run passes through Escape on its way into the
 * markup, while Row and the table builders pass on finished HTML.
 */
#include "tools/host/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/host/child_process.h"
#include "tools/host/files.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"

namespace host {
namespace {

constexpr const char* kWriter = "drive-report.py";

#ifdef _WIN32
// Fixed when the simulator is built, not asked of the machine; the plain page and the script's
// --target argument both use it.
constexpr const char* kTarget = "Windows x64 (orrindale-host.exe, Orrindale.dll)";
#else
constexpr const char* kTarget = "Linux (orrindale-host, Orrindale.so)";
#endif

// Asks twice: first with no buffer, to learn the size, then with a buffer of that size. A size of
// 1 or less leaves no room for text beside a terminating zero, and one above 4096 is refused
// before anything is allocated. A missing query, a nonzero result or a refused size gives an empty
// text.
std::string Identity(IdentityQueryFn query) {
    if (query == nullptr) return {};
    int32_t size = 0;
    if (query(&size, nullptr) != 0 || size <= 1 || size > 4096) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    if (query(&size, &text[0]) != 0) return {};
    // Cuts at the first zero byte, so the terminator does not end up in the text. With no zero
    // byte, find gives npos and min keeps the full length.
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

// The result can be empty where the search path is used; WriteReport takes that as having no
// Python and writes the plain page.
std::string DefaultPython() {
#ifdef _WIN32
    return FindOnPath("python.exe");
#else
    return "/usr/bin/python3";
#endif
}

// A file that cannot be opened reads as an empty text, with no error. Callers that must tell the
// two apart have to test the file themselves, as SettingsCell does.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The length of the UTF-8 sequence at text[i], or 0 when the bytes there are none.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    // Through unsigned char, because plain char may be signed and bytes from 0x80 up would then
    // compare as negative numbers.
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 are left out, since they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the bytes after the lead are read: a sequence cut off by the end of the
    // text counts as invalid.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

// Text for the page: markup characters as references, and bytes that are not UTF-8 (a file or
// material name as the host gave it) as U+FFFD, so that the page stays valid UTF-8.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        // Only one byte is skipped, so reading picks up again at the next possible character. The
        // bytes E2 82 41 become two U+FFFD and then "A", and the "A" is not lost with the broken
        // sequence before it.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            case '\0': out += "\xEF\xBF\xBD"; break;  // never valid in a page
            default: out += c;
        }
    }
    return out;
}

// Takes three bytes at a time as a 24-bit group and writes it as four 6-bit digits. A short last
// group is filled with zero bits, and n bytes give n + 1 digits, the rest being "=". The single
// byte 0x4D makes the group 0x4D0000, whose first digits are 19 and 16, so the result is "TQ==".
std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned long group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

// %g drops trailing zeros and keeps six significant digits: 60.0 becomes "60" and 59.94 stays
// "59.94".
std::string Rate(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

// Only head is escaped here. cellHtml goes in as it is, so that it can hold markup, and the caller
// must have escaped any plain text in it.
std::string Row(const std::string& head, const std::string& cellHtml) {
    return "<tr><th scope=\"row\">" + Escape(head) + "</th><td>" + cellHtml + "</td></tr>";
}

// Run A and run B side by side, from comparison.csv (comparison.h): its first line the head.
std::string ComparisonTable(const std::string& csv) {
    std::istringstream lines(csv);
    std::string line, table;
    bool head = true;
    while (std::getline(lines, line)) {
        table += head ? "<thead><tr>" : "<tr>";
        for (std::size_t start = 0;;) {
            const std::size_t comma = line.find(',', start);
            // For the last cell comma is npos; the count is then far larger than the line, and
            // substr stops at the line's end.
            const std::string cell = line.substr(start, comma - start);
            table += (head ? "<th>" : "<td>") + Escape(cell) + (head ? "</th>" : "</td>");
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        table += head ? "</tr></thead><tbody>" : "</tr>";
        head = false;
    }
    // Closes the tbody opened after the head row. An empty CSV gives an empty text, not an empty
    // table.
    return table.empty() ? table : "<table>" + table + "</tbody></table>";
}

// summary.txt as a table: a label, then after two blanks its value; deeper lines are examples.
// A line that is not indented opens a block of its own (run B's), under its heading; the
// comparison's lines with columns parted by " | " are left to comparison (comparison.csv's), shown
// at the end of their block.
std::string SummaryTable(const std::string& text, const std::string& comparison) {
    std::istringstream lines(text);
    std::string line, rows, label, value, examples, columns, page;
    // Ends the pending entry, if there is one, by turning label, value and examples into a row. It
    // has to run before a new label is stored or a block is closed, or the entry would be lost.
    auto flush = [&] {
        if (label.empty()) return;
        rows += Row(label, Escape(value) + (examples.empty() ? "" : "<ul>" + examples + "</ul>"));
        label.clear();
        examples.clear();
    };
    // Closes the current block: the pending row first, then the table of rows, then the
    // comparison's table after it. Clearing rows and columns keeps them from showing again in the
    // next block.
    auto block = [&] {
        flush();
        if (!rows.empty()) page += "<table>" + rows + "</table>";
        page += columns;
        rows.clear();
        columns.clear();
    };
    bool first = true;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != ' ') {
            block();
            // The first unindented line gets no heading, because PlainReport already shows the
            // summary's first line above this table.
            if (!first) page += "<h3>" + Escape(line) + "</h3>";
            first = false;
        } else if (line.find(" | ") != std::string::npos) {
            flush();
            // Several lines with " | " in one block still give one table, as columns is filled by
            // the first of them.
            if (columns.empty()) columns = ComparisonTable(comparison);
        } else if (line.rfind("      ", 0) == 0 && !label.empty()) {
            examples += "<li>" + Escape(line.substr(line.find_first_not_of(' '))) + "</li>";
        } else if (line.rfind("  ", 0) == 0) {
            flush();
            const std::string rest = line.substr(2);
            // The label ends at whichever comes first, two blanks or a colon with a blank. For "
            // Frames: 120" the gap is at 6 in "Frames: 120", which gives the label "Frames" and,
            // once leading blanks and colons are erased, the value "120". With neither separator
            // the whole text is the label and the value is empty.
            const std::size_t gap = std::min(rest.find("  "), rest.find(": "));
            label = rest.substr(0, gap);
            value = gap == std::string::npos ? "" : rest.substr(gap + 1);
            value.erase(0, std::min(value.find_first_not_of(" :"), value.size()));
        }
    }
    block();
    return page;
}

// The settings row: the file and how it was chosen, as the summary names it, with where the
// plug-in read it and its text; the summary's line alone when there was none.
std::string SettingsCell(const SettingsFacts& s) {
    if (s.file.empty()) return Escape(s.Line());
    std::string cell = "<code>" + Escape(s.file) + "</code>, " + Escape(s.given);
    if (!s.copy.empty()) cell += "<br>given to the plug-in as <code>" + Escape(s.copy) + "</code>";
    const std::filesystem::path file = PathFromUtf8(s.file);
    // Opened once just to see whether it can be read, since ReadFile would give the same empty
    // text for an unreadable file as for an empty one. The text shown is the file's content at the
    // time of the report.
    if (!std::ifstream(file, std::ios::binary)) return cell + "<br>its text cannot be read now";
    return cell + "<pre>" + Escape(ReadFile(file)) + "</pre>";
}

// Builds the page in memory and writes nothing itself. why is shown at the top as the reason the
// plots are absent. Styles and pictures are embedded, so the page needs no other file beside it.
std::string PlainReport(const std::filesystem::path& dir, const ReportFacts& f,
                        const std::string& why) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Drive report: " +
        Escape(f.scenario) +
        "</title><style>body{font-family:system-ui,sans-serif;margin:1.5em auto;max-width:78em;"
        "padding:0 1em}table{border-collapse:collapse}th,td{border:1px solid #ccc;padding:.2em "
        ".5em;text-align:left;vertical-align:top;overflow-wrap:anywhere}pre{white-space:pre-wrap;"
        "overflow-wrap:anywhere;background:#f6f6f6;padding:.4em}img{max-width:100%;border:1px "
        "solid #ccc}.missing{background:#fff4d6;border:1px solid #e0c060;padding:.5em}"
        "@media print{figure,pre,tr{break-inside:avoid}}</style></head><body>"
        "<h1>Drive report: " + Escape(f.scenario) + "</h1>";
    page += "<p class=\"missing\">This page has no plots: " + Escape(why) +
            ". With Python 3 and matplotlib (" + kPythonVariable +
            " names the Python), the simulator writes the full report.</p>";
    std::string denied;
    for (const std::string& api : f.denied) denied += (denied.empty() ? "" : ", ") + api;
    page += "<h2>What was played</h2><table>" + Row("Played", "<code>" + Escape(f.scenario) + "</code>") +
            Row("Started", Escape(f.started)) +
            Row("Plug-in", "<code>" + Escape(f.plugin) + "</code><br>version " +
                               Escape(f.pluginVersion.empty() ? "not reported" : f.pluginVersion)) +
            Row("Settings", SettingsCell(f.settings)) +
            Row("Frame rate", Rate(f.rate) + " Hz") + Row("Target", Escape(kTarget)) +
            (denied.empty() ? "" : Row("Host APIs refused", Escape(denied))) + "</table>";
    const std::string summary = ReadFile(dir / kSummaryFile);
    page += "<h2>Summary</h2><p>" + Escape(summary.substr(0, summary.find('\n'))) + "</p>" +
            SummaryTable(summary, ReadFile(dir / kComparisonFile));

    std::vector<std::filesystem::path> shots;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives no entries instead of an exception, and the
    // page then has no section of shots.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = Utf8FromPath(entry.path().filename());
        if ((name.rfind(kWindowShotPrefix, 0) == 0 || name.rfind(kScopeShotPrefix, 0) == 0) &&
            entry.path().extension() == ".png") {
            shots.push_back(entry.path());
        }
    }
    // A directory is listed in no particular order; sorting by path gives the same order of
    // pictures each time.
    std::sort(shots.begin(), shots.end());
    if (!shots.empty()) page += "<h2>Window shots</h2>";
    for (const std::filesystem::path& shot : shots) {
        const std::string name = Utf8FromPath(shot.filename());
        page += "<figure><img src=\"data:image/png;base64," + Base64(ReadFile(shot)) +
                "\" alt=\"" + Escape(name) + "\"><figcaption>" + Escape(name) +
                "</figcaption></figure>";
    }

    // The warnings, errors and host problems first, then the whole log.
    const std::string log = ReadFile(dir / kHostLogFile);
    std::istringstream lines(log);
    std::string line, serious;
    while (std::getline(lines, line)) {
        // The blanks on both sides make these match as separate words, so a name that merely
        // contains one of them does not count.
        if (line.find(" WARNING ") != std::string::npos || line.find(" ERROR ") != std::string::npos ||
            line.find(" PROBLEM ") != std::string::npos) {
            serious += line + "\n";
        }
    }
    page += "<h2>The plug-in's log</h2><h3>Warnings, errors and host problems</h3>" +
            (serious.empty() ? std::string("<p>None.</p>") : "<pre>" + Escape(serious) + "</pre>") +
            "<h3>host.log</h3><pre>" + Escape(log) + "</pre>";
    return page + "</body></html>\n";
}

}  // namespace

// When only one of the two is known, it is returned alone, without a stray blank; the joining
// blank is added only between two texts.
std::string ComponentIdentity(const ComponentAPI& component) {
    const std::string name = Identity(component.getComponentName);
    const std::string version = Identity(component.getComponentVersion);
    if (name.empty() || version.empty()) return name + version;
    return name + " " + version;
}

// Empty when the time cannot be converted to local time, as text starts out as an empty string.
std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* local = std::localtime(&now)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    }
    return text;
}

// There are three outcomes: an empty text with error untouched when the script wrote the page, a
// reason when the plain page was written instead, and an empty text with error set when that could
// not be written either. An empty result alone therefore does not mean success; error has to be
// looked at too.
std::string WriteReport(const std::filesystem::path& dir, const ReportFacts& f,
                        std::string& error) {
    const std::filesystem::path writer = ExecutableDirectory() / kWriter;
    const std::string chosen = GetEnvironment(kPythonVariable);
    const std::string python = !chosen.empty() ? chosen : DefaultPython();
    const std::filesystem::path report = dir / kReportFile;

    std::string why;
    std::error_code missing;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent and leads to the plain page.
    if (!std::filesystem::exists(writer, missing)) {
        why = std::string(kWriter) + " is not beside orrindale-host, in " +
              Utf8FromPath(ExecutableDirectory());
    } else if (python.empty()) {
        why = "no Python was found (python.exe through the search path, or " +
              std::string(kPythonVariable) + ")";
    } else {
        // name=value, and the folder after "--": a value that starts with '-' stays a value. The
        // writer reads run B's files where they are written and names the folder where it will
        // stand.
        std::vector<std::string> argv = {python, Utf8FromPath(writer),
                                         "--scenario=" + f.scenario, "--plugin=" + f.plugin,
                                         "--plugin-version=" + f.pluginVersion,
                                         "--rate=" + Rate(f.rate), std::string("--target=") + kTarget,
                                         "--started=" + f.started,
                                         "--settings=" + f.settings.file,
                                         "--settings-given=" + f.settings.given,
                                         "--settings-copy=" + f.settings.copy,
                                         "--settings-where=" + f.settings.Line()};
        if (!f.compared.empty()) {
            argv.push_back("--compared=" + Utf8FromPath(dir / kComparedFolder));
            argv.push_back("--compared-name=" + f.compared);
        }
        // Each refused API is an argument of its own, so the names need no separator.
        for (const std::string& api : f.denied) argv.push_back("--deny=" + api);
        argv.push_back("--");
        argv.push_back(Utf8FromPath(dir));
        const ProgramRun run = RunProgram(argv);
        if (!run.started || !run.error.empty()) {
            why = run.error;
        } else if (run.status != 0) {
            // A status of zero is not enough by itself: the next test also wants the report to be
            // there before the script's run counts as a success.
            why = python + " " + Utf8FromPath(writer) + " ended with status " + std::to_string(run.status);
        } else if (!std::filesystem::exists(report, missing)) {
            why = Utf8FromPath(writer) + " wrote no " + kReportFile;
        } else {
            return {};
        }
    }
    // Reached from each failure above, with why saying which one it was. The plain page goes to
    // the same path the script would have used.
    if (!WriteWholeFile(report, PlainReport(dir, f, why), error)) return {};
    return "report.html has no plots: " + why;
}

}  // namespace host
