// The settings.json a run plays with: the one beside the plug-in, as the engine would find it, or
// a file named on the command line (--settings, --compare). A named file is given to the plug-in
// in a component folder of its own, as its settings.json, never through the plug-in's folder:
// the file beside the plug-in is neither read nor touched. That folder is made in the run's
// folder of the work folder when the run starts the plug-in, and takes its place in the output
// folder with the run's other files.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// The settings file a run played with, as the log, the summary and the report name it once the
// plug-in was given its folder: all three from this one record.
struct SettingsFacts {
    std::string file;   // in UTF-8; empty when there is no settings.json beside the plug-in
    std::string given;  // "beside the plug-in", "given with --settings", "given with --compare"
    // The copy the plug-in read as its settings.json, in a folder of the run's own; empty when
    // it read file itself.
    std::string copy;
    bool beside = true;

    // The summary's "settings file" line: "FILE, beside the plug-in", "FILE, given to the
    // plug-in as COPY", "none: no settings.json beside the plug-in".
    std::string Line() const;
};

class RunSettings {
public:
    // The settings.json in the plug-in's folder.
    explicit RunSettings(std::filesystem::path pluginFolder);

    // Plays with file instead, read now; option is the command line's ("--settings",
    // "--compare", "--suggest"). False, with the reason, when it cannot be read or is no settings document
    // (JSON whose root is an object).
    bool Use(const std::filesystem::path& file, const char* option, std::string& error);

    bool Named() const { return named_; }
    // Names the named file as file in what the run says of it (a file in the work folder by the
    // place it takes when committed).
    void ShowAs(const std::filesystem::path& file) { shown_ = file; }
    // The file whose settings the plug-in reads: the one beside it, or the named one.
    const std::filesystem::path& File() const { return file_; }
    // "the settings beside the plug-in", "the settings of FILE": for messages.
    std::string Whose() const;

    // The folder to give SetComponentPath: the plug-in's own, or out/kComponentFolder (out being
    // the run's folder in the work folder) holding the named file's text as settings.json, made
    // now. False, with the reason, when it cannot be made.
    bool MakeComponentFolder(const std::filesystem::path& out, std::filesystem::path& folder,
                             std::string& error) const;

    // Whether the settings enable the platform (capture_settings.h): those of the named file as
    // read, those beside the plug-in as they are now.
    bool EnablesPlatform() const;
    // The settings' text: the named file's as read, the one beside the plug-in's as it is now
    // (empty when there is none).
    std::string Text() const;

    // For the log, the summary and the report, once the plug-in was given folder: the file, how
    // it was chosen, and where the plug-in found it.
    SettingsFacts Facts(const std::filesystem::path& folder) const;
    std::string Describe(const std::filesystem::path& folder) const { return Facts(folder).Line(); }

private:
    std::filesystem::path pluginFolder_;
    std::filesystem::path file_;
    bool named_ = false;
    std::string option_;  // the option that named it
    std::string text_;  // the named file's bytes, as read
    std::filesystem::path shown_;
};

}  // namespace host
