// Parsing orrindale-host's command line, and its usage text.
#include "tools/host/options.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/gui.h"
#include "tools/host/host_apis.h"
#include "tools/host/os.h"
#include "tools/host/report.h"
#include "tools/host/scenario.h"

namespace host {

namespace {

// An option of the command line: its name, the name of its value in the usage, its help text
// (lines of at most 64 columns, each but the first indented under it, with {builtins}, {format},
// {guis} and {python} filled in), and what it does to the options with its value.
struct OptionRow {
    const char* name;
    const char* value;  // empty for an option that takes none
    const char* help;
    // A plain function pointer, so the lambdas in the table can capture nothing and reach the
    // options only through o. It is called each time the option appears, with an empty string
    // where the option takes no value, and refuses a value by throwing std::invalid_argument.
    void (*take)(Options& o, const std::string& value);
};

// A number of an option's value: a real number above 0 and at most `most`; wants says what the
// option wants, for the message when the text is none.
double Positive(const char* option, const std::string& text, double most, const char* wants) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The text must be read whole: "60x" leaves end at the x and "" moves it nowhere. The negated
    // comparison also refuses NaN, which strtod accepts, and the upper bound refuses infinity.
    if (end == text.c_str() || *end != 0 || !(number > 0.0) || number > most) {
        throw std::invalid_argument(std::string(option) + " wants " + wants + ", not '" + text + "'");
    }
    return number;
}

// A count of an option's value, in decimal digits alone; false when the text is none.
bool Count(const std::string& text, std::size_t& count) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    // strtoull takes "-1" and wraps it round to a huge count, so a minus in front is refused here.
    // The comparison of end with the text's end refuses trailing characters such as the s of
    // "20s".
    if (text.empty() || text[0] == '-' || end != text.c_str() + text.size()) return false;
    count = static_cast<std::size_t>(n);
    return true;
}

// Cuts the list at its commas and adds each number to o.shots, so a repeated --window-shot adds to
// the frames already given. An empty piece is no count: "300,,1200" and "300," are both refused.
void TakeWindowShots(Options& o, const std::string& list) {
    for (std::size_t start = 0;;) {
        // find gives npos after the last comma; min turns that into the list's length, which both
        // bounds the last piece and ends the loop. For "300,1200" the pieces are 0 to 3 and 4 to
        // 8, and 8 is the length.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::size_t frame = 0;
        if (!Count(list.substr(start, comma - start), frame)) {
            throw std::invalid_argument("--window-shot wants frame numbers such as 300,1200, not '" +
                                        list + "'");
        }
        o.shots.insert(frame);
        if (comma == list.size()) return;
        start = comma + 1;
    }
}

// The one table behind both parsing and help: FindOption matches the names whole, and Usage prints
// the rows in this order. An empty value text is more than a gap in the help, since it tells
// ParseOptions not to consume the next argument. --help, -h and the bare -- have no row, because
// ParseOptions handles them itself before it looks here.
const OptionRow kOptions[] = {
    {"--scenario", "S",
     "builtin:NAME, or a scenario CSV file;\n"
     "NAME is one of{builtins};\n"
     "default builtin:drive; the CSV format is described in\n"
     "{format}",
     [](Options& o, const std::string& v) { o.scenario = v; }},
    {"--out", "DIR",
     "where host.log, telemetry.csv, library-journal.txt,\n"
     "summary.txt and spikes.csv go; default out. They are written\n"
     "in DIR/.orrindale-work and take their names together when\n"
     "the run completes; a journal in that folder marks a commit\n"
     "that a stopped run left unfinished",
     [](Options& o, const std::string& v) { o.out = PathFromUtf8(v); }},
    {"--settings", "FILE",
     "play with FILE as settings.json: the plug-in is given a\n"
     "component folder of its own, DIR/component, holding it (the\n"
     "settings.json beside the plug-in is not read)",
     [](Options& o, const std::string& v) { o.settings = PathFromUtf8(v); }},
    {"--compare", "FILE",
     "play the scenario twice: run A as without this option, run B\n"
     "with FILE as settings.json, its files in DIR/compared; the\n"
     "summary sets the two side by side, channel by channel (not\n"
     "with --interactive or --window-shot)",
     [](Options& o, const std::string& v) { o.compare = PathFromUtf8(v); }},
    {"--suggest", "",
     "play the scenario, then write DIR/suggested.json: its settings\n"
     "with the shaping keys that remove the drive's jolts, and play\n"
     "run B with it as --compare would; the summary names each key,\n"
     "the jolts that call for it, and what run B proves (not with\n"
     "--compare, --interactive or --window-shot); docs/shaping.md",
     [](Options& o, const std::string&) { o.suggest = true; }},
    {"--rate", "HZ",
     "frames per second of a built-in, and the frame time 1/HZ of a\n"
     "file without a dt column; default 60",
     [](Options& o, const std::string& v) {
         o.rate = Positive("--rate", v, 100000.0, "a frame rate in Hz");
     }},
    {"--frames", "N", "the number of frames of a built-in; at most N of a file",
     [](Options& o, const std::string& v) {
         if (!Count(v, o.frames) || o.frames == 0) {
             throw std::invalid_argument("--frames wants a count above 0, not '" + v + "'");
         }
     }},
    {"--print-window", "", "print the debug window's last frame as text rows",
     [](Options& o, const std::string&) { o.printWindow = true; }},
    {"--gui", "NAME", "the debug interface: {guis}; default journal",
     [](Options& o, const std::string& v) {
         o.gui = v;
         // Records that the name came from the command line, so that ParseOptions can refuse
         // "--gui journal --window-shot 300" yet quietly replace the default with imgui.
         o.guiGiven = true;
     }},
    {"--window-shot", "FRAMES",
     "with --gui imgui (implied): at each frame of the comma-separated\n"
     "list (0 is the first) draw the window off screen and write\n"
     "window-FRAME.png and its rows, window-FRAME.txt, into DIR, and\n"
     "the telemetry scope beside it, scope-FRAME.png and its numbers,\n"
     "scope-FRAME.txt; without a desktop, run under xvfb-run",
     TakeWindowShots},
    {"--interactive", "",
     "with --gui imgui (implied): the window and the telemetry scope\n"
     "on screen, the scenario in real time; space pauses and goes on,\n"
     "right arrow or N steps one frame, left arrow or B steps back\n"
     "one, G goes to a frame (1200) or a time (20.5s); a frame before\n"
     "the one shown is reached by loading the plug-in anew and\n"
     "playing from frame 0 again",
     [](Options& o, const std::string&) { o.interactive = true; }},
    {"--scope-seconds", "S", "the seconds of host time the telemetry scope shows; default 10",
     [](Options& o, const std::string& v) {
         o.scopeSeconds = Positive("--scope-seconds", v, 3600.0, "seconds above 0, at most 3600");
     }},
    {"--control", "LIST",
     "with --interactive: requests taken in turn, as if given on\n"
     "screen, comma-separated: step, back, goto FRAME, goto SECONDSs,\n"
     "close; the run is then held at the frame they reach",
     [](Options& o, const std::string& v) { o.control = ParseControlScript(v); }},
    {"--deny", "API", "refuse the named host API (may be repeated)",
     [](Options& o, const std::string& v) { o.denied.insert(ServedApiName(v)); }},
    {"--report", "",
     "also write report.html into DIR: the run on one page, with\n"
     "its plots (Python 3 with matplotlib; {python} names the Python)",
     [](Options& o, const std::string&) { o.report = true; }},
    {"--quiet", "",
     "no progress and no summary on the terminal (the plug-in's\n"
     "warnings and errors are shown as they come, as without it)",
     [](Options& o, const std::string&) { o.quiet = true; }},
    {"--ansi-path", "",
     "hand the plug-in its folder in the ANSI code page, as some\n"
     "hosts do, not as UTF-8 (Windows); a folder whose name has no\n"
     "form in that code page is refused",
     [](Options& o, const std::string&) {
#ifdef _WIN32
         o.ansiPath = true;
#else
         (void)o;
         // The row stays in the table on other systems, so the option is still listed in the help
         // and gets this message instead of "unknown option".
         throw std::invalid_argument("--ansi-path: only Windows has an ANSI code page");
#endif
     }},
    {"--version", "", "print the simulator's version, and with PLUGIN the plug-in's",
     [](Options& o, const std::string&) { o.version = true; }},
    {"--recover", "",
     "finish or undo the commit that a run stopped during it left in\n"
     "DIR, as the next run into DIR would, and play nothing",
     [](Options& o, const std::string&) { o.recover = true; }},
};

// Returns a pointer into the static table, or null for a name that has no row; abbreviations do
// not match.
const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& spec : kOptions) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

// text with each {name} of fills replaced by its value.
std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>>& fills) {
    for (const auto& [name, value] : fills) {
        // The search starts from the beginning after each replacement, so a value must not contain
        // its own placeholder, or the loop would not end. A value that holds a later placeholder
        // of fills has that one filled too.
        for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    }
    return text;
}

}  // namespace

// Builds the whole text in memory and writes it with one call. The option rows come from kOptions,
// with the placeholders filled from the lists the program really uses, so a new option or built-in
// shows up here without a change to this function.
void Usage(std::FILE* to) {
    // The names, wrapped under the option's text.
    std::string builtins;
    std::size_t width = 29;
    for (const std::string& name : BuiltinNames()) {
        if (!builtins.empty()) builtins += ",";
        if (width + name.size() > 76) {
            // The line breaks of a help text are indented further down, before the placeholders
            // are filled, so a break inside this value has to bring its own indent. Its spaces,
            // with the one put before each name, reach the 19 columns where the help text stands.
            builtins += "\n                  ";
            width = 19;
        }
        builtins += " " + name;
        width += name.size() + 2;
    }
    std::string guis;
    for (const std::string& name : GuiNames()) guis += (guis.empty() ? "" : ", ") + name;
    const std::vector<std::pair<std::string, std::string>> fills = {
        {"{builtins}", builtins}, {"{format}", kFormatDocument}, {"{guis}", guis},
        {"{python}", kPythonVariable}};
    std::string text =
        "usage: orrindale-host [options] PLUGIN\n"
        "       orrindale-host --version [PLUGIN]\n"
        "       orrindale-host --recover [--out DIR]\n"
        "Plays a scenario to the plug-in file PLUGIN (with settings.json beside it) as\n"
        "the host engine would, and records what it sends to the motion library.\n\n";
    // Each option's name and value in a column of 17, its text beside them, or under them when
    // they fill the column.
    constexpr std::size_t kColumn = 17;
    for (const OptionRow& spec : kOptions) {
        std::string head = std::string(spec.name) + (*spec.value != 0 ? " " : "") + spec.value;
        text += "  " + head;
        // At least two spaces must part the name from its text. "--settings FILE" has 15
        // characters and gets 2; "--scope-seconds S" has 17, so its text starts on the next line
        // at the same column.
        if (head.size() < kColumn - 1) {
            text += std::string(kColumn - head.size(), ' ');
        } else {
            text += "\n" + std::string(kColumn + 2, ' ');
        }
        std::string help;
        for (const char* c = spec.help; *c != 0; ++c) {
            help += *c;
            // Each further line starts under the first: two columns of margin and the 17 of the
            // name column.
            if (*c == '\n') help += std::string(kColumn + 2, ' ');
        }
        text += Filled(help, fills) + "\n";
    }
    text +=
        "  --               the end of the options: what follows is the plug-in file\n"
        "An option's value is refused when it begins with --, which is taken for an\n"
        "option whose value was left out: a file or folder named so is given as ./--NAME.\n"
        "Exit status: 0 played; 1 the run failed; 2 a bad command line, scenario or\n"
        "settings file; 3 played, but no record reached the motion library although\n"
        "the settings enable the platform; 4 a capture replayed with its own settings\n"
        "sent other records than those captured, or the capture is damaged. With\n"
        "--compare or --suggest, of the two runs the first in 2, 1, 3, 4, 0.\n";
    std::fputs(text.c_str(), to);
}

namespace {

// A path of the command line as the simulator names it from then on, in what it prints and
// writes: absolute and lexically normal ("out/../runs/" is ".../runs"), without a separator at
// its end.
std::filesystem::path Normal(const std::filesystem::path& given) {
    // Empty means "not given" to the checks in ParseOptions, so it must not become the path of the
    // current folder.
    if (given.empty()) return given;
    std::error_code ec;
    // With the error code the call does not throw; if the path cannot be made absolute, the one
    // given is normalised as it stands.
    std::filesystem::path path = std::filesystem::absolute(given, ec);
    if (ec) path = given;
    path = path.lexically_normal();
    // A path that ends in a separator has an empty file name, and its parent is the same path
    // without the separator. The root also has an empty file name but no relative part, and is
    // left alone.
    if (path.filename().empty() && path.has_relative_path()) path = path.parent_path();
    return path;
}

}  // namespace

// Reads the arguments from left to right, then makes the paths absolute, then checks which options
// go together, so the order in which options were given does not affect those checks. A refusal is
// a std::invalid_argument, which Run in main.cpp reports as bad input. Options that assign keep
// the last value given, while --deny and --window-shot add to theirs.
Options ParseOptions(int argc, char** argv) {
    Options o;
    // A value that begins with "--" is an option whose value was forgotten before it ("--out
    // --quiet"), never taken as a file or folder of that name, which is written ./--name.
    auto value = [&](int& i) -> std::string {
        const std::string option = argv[i];
        if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
        // i is the caller's loop index, taken by reference: advancing it here keeps the loop from
        // reading the value again as an argument of its own.
        const std::string text = argv[++i];
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        if (text.rfind("--", 0) == 0) {
            throw std::invalid_argument(option + " needs a value, not the option '" + text +
                                        "' (a file or folder whose name begins with -- is given as ./" +
                                        text + ")");
        }
        return text;
    };
    bool options = true;  // until "--", after which every argument is the plug-in file
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Apart from -h, an argument with a single dash counts as the plug-in file. After "--"
        // this branch takes everything, a second "--" included.
        if (!options || (arg.rfind("--", 0) != 0 && arg != "-h")) {
            if (!o.plugin.empty()) throw std::invalid_argument("one plug-in file only; '" + arg + "' is a second");
            o.plugin = PathFromUtf8(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
            // Help wins over whatever follows it, which is not even parsed, and over the checks
            // below; a bad argument before it has already thrown.
            return o;
        } else if (const OptionRow* spec = FindOption(arg); spec != nullptr) {
            spec->take(o, *spec->value != 0 ? value(i) : std::string());
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    for (std::filesystem::path* path : {&o.out, &o.settings, &o.compare, &o.plugin}) *path = Normal(*path);
    // A built-in's name is not a path and must keep its prefix. Anything else is a file, and goes
    // through Normal and back to UTF-8 because o.scenario is a string.
    if (o.scenario.rfind(kBuiltinPrefix, 0) != 0) {
        o.scenario = Utf8FromPath(Normal(PathFromUtf8(o.scenario)));
    }
    // Neither of these plays a scenario, so the plug-in file is not required and the combinations
    // below do not matter. The return stands after the paths are normalised because both uses need
    // them: --recover reads o.out, and --version the plug-in if one was given.
    if (o.version || o.recover) return o;
    if (o.plugin.empty()) throw std::invalid_argument("no plug-in file given");
    if (!o.shots.empty() && o.interactive) {
        throw std::invalid_argument("--window-shot draws off screen, --interactive on screen: one or the other");
    }
    if (!o.control.empty() && !o.interactive) throw std::invalid_argument("--control steers --interactive");
    if (!o.compare.empty() && (o.interactive || !o.shots.empty())) {
        throw std::invalid_argument(std::string("--compare plays two runs straight through, not with ") +
                                    (o.interactive ? "--interactive" : "--window-shot"));
    }
    // --suggest makes its own run B, so it excludes --compare as well as the two modes that
    // --compare excludes. When several clash, the message names just the first of --compare,
    // --interactive and --window-shot.
    if (o.suggest && (!o.compare.empty() || o.interactive || !o.shots.empty())) {
        throw std::invalid_argument(
            std::string("--suggest plays run B with the settings it suggests, straight through, not with ") +
            (!o.compare.empty() ? "--compare" : o.interactive ? "--interactive" : "--window-shot"));
    }
    if (!o.shots.empty() || o.interactive) {
        const char* what = o.interactive ? "--interactive" : "--window-shot";
        if (o.guiGiven && o.gui != "imgui") {
            throw std::invalid_argument(std::string(what) + " draws with --gui imgui, not " + o.gui);
        }
        // Both drawing modes imply imgui. Run checks the name against GuiNames only after this, so
        // a program without that interface refuses it there.
        o.gui = "imgui";
    }
    return o;
}

}  // namespace host
