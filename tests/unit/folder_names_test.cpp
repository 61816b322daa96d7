// The component in a folder named in any language. A host passes the folder's path as UTF-8 or
// in the ANSI code page; either way settings.json is found, read again at mission start, the
// platform connects and the capture's folder and file are made beside it.
//
// Under Wine the ANSI code page is the one of the locale that LC_ALL names when the process
// starts (de_DE.UTF-8 gives 1252, ja_JP.UTF-8 gives 932); CTest runs this test once in each and
// names the code page it must find in ORRINDALE_TEST_CODE_PAGE. On POSIX the path's bytes are the
// name, so both byte forms are tried there whatever the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "component/component.h"
#include "motion/mission.h"
#include "plugin/component_path.h"
#include "settings/settings.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/motion_probe.h"
#include "telemetry/frame.h"

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;

// A folder name as its user reads it, and its bytes in the two ANSI code pages (null where the
// code page has no form for it). The Japanese name holds 表, whose second byte in code page 932
// is that of a backslash, 0x5C.
struct FolderName {
    const char* utf8;
    const char* cp1252;
    const char* cp932;
};
const FolderName kNames[] = {
    {"J\xC3\xBCrgen", "J\xFCrgen", nullptr},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE8\xA1\xA8\xE7\xA4\xBA", nullptr,
     "\x93\xFA\x96\x7B\x8C\xEA\x95\x5C\x8E\xA6"},
};

struct Form {
    std::string path;    // the folder's name as the host passes it
    std::string onDisk;  // the name a test gives to ScratchFolder
    std::string what;
};

// The ways a host may pass name in this process.
std::vector<Form> FormsOf(const FolderName& name) {
    std::vector<Form> forms = {{name.utf8, name.utf8, "UTF-8"}};
#ifdef _WIN32
    const char* ansi = fake::AnsiCodePage() == 1252 ? name.cp1252
                       : fake::AnsiCodePage() == 932 ? name.cp932
                                                     : nullptr;
    if (ansi != nullptr) {
        forms.push_back({ansi, name.utf8, "code page " + std::to_string(fake::AnsiCodePage())});
    }
#else
    for (const char* bytes : {name.cp1252, name.cp932}) {
        if (bytes != nullptr) forms.push_back({bytes, bytes, "other bytes"});
    }
#endif
    return forms;
}

TEST(FolderNamesOnSearchPath, SettingsAreFoundThePlatformConnectsAndTheCaptureIsMade) {
    if (!fake::RunsHereOnSearchPath()) return;
    if (const char* pinned = std::getenv("ORRINDALE_TEST_CODE_PAGE")) {
        ASSERT_EQ(fake::AnsiCodePage(), std::atoi(pinned)) << "LC_ALL " << std::getenv("LC_ALL");
    }
    fake::RegistryValue::Remove();
    const std::string sep(1, fake::kPathSeparator);
    int ansiForms = 0;
    for (const FolderName& name : kNames) {
        for (const Form& form : FormsOf(name)) {
            SCOPED_TRACE(std::string(name.utf8) + " as " + form.what);
            ansiForms += form.path != name.utf8;
            fake::ScratchFolder scratch;
            scratch.MakeFolder(form.onDisk);
            scratch.Write(R"({"Karvoss": {"enabled": true, "telemetry": "Default",)"
                          R"( "capture": "captures"}})",
                          form.onDisk + sep + "settings.json");
            fake::StandInJournal journal;
            fake::FakeHost host;
            ComponentPath() = scratch.Path() + form.path + sep;

            StartComponent(host.Manager(), host.Proxy());
            EXPECT_TRUE(GetPlatformSettings().connected);
            OnMissionStart();
            for (int i = 0; i < 3; ++i) OnFrameUpdate(1.0f / 60.0f);
            ShutdownComponent();

            const Lines messages = host.Messages();
            ASSERT_GE(messages.size(), 4u);
            EXPECT_EQ(messages[2], "info: Settings loaded.");
            const std::string capturing = "info: Capturing to " + ComponentPath() + "captures" + sep;
            // Nothing beside the folder: no level of its path was cut and made on its own.
            EXPECT_EQ(scratch.Files(), Lines{form.onDisk});
            const Lines files = scratch.Files(form.onDisk + sep + "captures");
            ASSERT_EQ(files.size(), 1u);
            EXPECT_NE(std::find(messages.begin(), messages.end(), capturing + files[0] + "."),
                      messages.end())
                << testing::PrintToString(messages);
            EXPECT_EQ(journal.Calls(),
                      (Lines{"load", "TiltruneMI_Create",
                             std::string("TiltruneMI_SetAppID instance \"") + kApplicationId + "\"",
                             "TiltruneMI_ActivateProfile instance \"Default\"",
                             "TiltruneMI_BeginMotionControl instance",
                             "TiltruneMI_EndMotionControl instance", "TiltruneMI_Delete instance",
                             "unload"}));
            EXPECT_EQ(journal.Records().size(), 3u);
        }
    }
    // Each name has its form in one of the two code pages, and the pinned runs have one of them.
    if (std::getenv("ORRINDALE_TEST_CODE_PAGE") != nullptr) {
        EXPECT_GT(ansiForms, 0);
    }
}

}  // namespace
}  // namespace orrindale
