// The IMGuiAPI table drawn with Dear ImGui, in an ImGui context of its own with no display: the
// mouse is moved and pressed through ImGuiIO as a backend would.
#include "tools/imgui-host/imgui_api_table.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The journal's side: every call as one line.
std::vector<std::string>& Journal() {
    static std::vector<std::string> calls;
    return calls;
}

void Note(const std::string& line) { Journal().push_back(line); }
std::string Text(const char* text) { return text != nullptr ? text : "null"; }

int32_t JournalBegin(const char* title, int32_t options, int32_t* open, int32_t*) {
    Note("begin " + Text(title) + " " + std::to_string(options) + (open != nullptr ? " open" : ""));
    return 1;
}
int32_t JournalEnd() {
    Note("end");
    return 0;
}
int32_t JournalSeparator() {
    Note("separator");
    return 0;
}
int32_t JournalText(const char* text) {
    Note("text " + Text(text));
    return 0;
}
int32_t JournalColoured(const float* rgba, const char* text) {
    Note("coloured " + Text(text) + (rgba != nullptr ? " " + std::to_string(rgba[0]) : ""));
    return 0;
}
// As the host's text journal does: it turns every toggle on.
int32_t JournalToggle(const char* label, int32_t* value, int32_t*) {
    Note("toggle " + Text(label));
    if (value != nullptr) *value = 1;
    return 1;
}
int32_t JournalBool(const char* label, bool value) {
    Note("bool " + Text(label) + (value ? " true" : " false"));
    return 0;
}
int32_t JournalFloat(const char* label, float value, const char* format) {
    Note("float " + Text(label) + " " + std::to_string(value) + " " + Text(format));
    return 0;
}

int slotMarker = 0;

IMGuiAPI JournalTable() {
    IMGuiAPI table{};
    table.slot7 = &slotMarker;
    table.beginWindow = JournalBegin;
    table.endWindow = JournalEnd;
    table.addSeparator = JournalSeparator;
    table.addText = JournalText;
    table.addColoredText = JournalColoured;
    table.addToggle = JournalToggle;
    table.addBoolValue = JournalBool;
    table.addFloatValue = JournalFloat;
    return table;
}

constexpr int32_t kOptions = 66;

class IMGuiApiTableTest : public testing::Test {
protected:
    void SetUp() override {
        Journal().clear();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 800.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame of the host's debug UI around draw; the frame is then rendered, which is where
    // Dear ImGui checks that every window begun was ended.
    void Frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        table_.BeginDebugUI("status");
        draw();
        table_.EndDebugUI();
        // Only the fallback window that Dear ImGui itself keeps open is left.
        EXPECT_EQ(GImGui->CurrentWindowStack.Size, 1) << "a window is still open after the frame";
        ImGui::Render();
    }

    // The plug-in's OnDebugDraw in short: the toggle, and while it is on a window with a row.
    void DrawPlugin() {
        int32_t word = 0;
        api_->addToggle("Orrindale", &open_, &word);
        toggle_ = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        if (open_ == 0) return;
        int32_t result = 0;
        api_->beginWindow("Motion Data", options_, &open_, &result);
        api_->addFloatValue("Engine RPM", 2450.0f, "%.0f");
        api_->endWindow();
    }

    // Moves the mouse there, presses and releases it over three frames.
    void Click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        for (bool down : {false, true, false}) {
            io.MouseDown[0] = down;
            Frame([this] { DrawPlugin(); });
        }
    }

    ImGuiContext* context_ = nullptr;
    IMGuiAPI journal_ = JournalTable();
    imgui_host::IMGuiApiTable table_{journal_};
    IMGuiAPI* api_ = table_.Api();
    int32_t open_ = 0;
    int32_t options_ = kOptions;
    ImRect toggle_;
};

TEST_F(IMGuiApiTableTest, EveryCallReachesTheJournalWithItsArguments) {
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    Frame([&] {
        int32_t word = 0;
        api_->addToggle("Orrindale", &open_, &word);
        int32_t result = 0;
        api_->beginWindow("Motion Data", kOptions, &open_, &result);
        api_->addColoredText(red, "DUMMY MODE");
        api_->addSeparator();
        api_->addText("Vehicle Data");
        api_->addBoolValue("Engine on", true);
        api_->addFloatValue("Yaw (deg)", 1.5f, "%.2f");
        api_->endWindow();
    });
    const std::vector<std::string> expected = {
        "toggle Orrindale",
        "begin Motion Data 66 open",
        "coloured DUMMY MODE " + std::to_string(1.0f),
        "separator",
        "text Vehicle Data",
        "bool Engine on true",
        "float Yaw (deg) " + std::to_string(1.5f) + " %.2f",
        "end",
    };
    EXPECT_EQ(Journal(), expected);
    // The slots no row uses are the journal's own.
    EXPECT_EQ(api_->slot7, journal_.slot7);
}

TEST_F(IMGuiApiTableTest, ToggleIsTurnedOnOnceThenFollowsTheCheckbox) {
    Frame([this] { DrawPlugin(); });
    EXPECT_EQ(open_, 1) << "the host turns the toggle on the first time it is shown";

    // Cleared by the plug-in's side (the window's close button, say): the journal, which sets
    // every flag it is given, must not turn it back on, nor must the host.
    open_ = 0;
    Frame([this] { DrawPlugin(); });
    EXPECT_EQ(open_, 0);

    Click(toggle_.GetCenter());
    EXPECT_EQ(open_, 1) << "a click on the checkbox turns the flag on";
    Click(toggle_.GetCenter());
    EXPECT_EQ(open_, 0) << "a second click turns it off";
}

TEST_F(IMGuiApiTableTest, QuietFramesGoToTheJournalAloneAndKeepTheToggles) {
    // No ImGui frame is begun: a call into Dear ImGui here would fail its frame checks.
    table_.SetQuiet(true);
    DrawPlugin();
    EXPECT_EQ(open_, 1) << "a toggle first shown while quiet is turned on all the same";
    const std::vector<std::string> expected = {
        "toggle Orrindale",
        "begin Motion Data 66 open",
        "float Engine RPM " + std::to_string(2450.0f) + " %.0f",
        "end",
    };
    EXPECT_EQ(Journal(), expected);
    EXPECT_EQ(ImGui::FindWindowByName("Motion Data"), nullptr);

    // Loaded anew while quiet: the plug-in's cleared flag is set again as it was last shown.
    table_.SetQuiet(false);
    Frame([this] { DrawPlugin(); });
    ASSERT_NE(ImGui::FindWindowByName("Motion Data"), nullptr);
    Click(toggle_.GetCenter());
    ASSERT_EQ(open_, 0) << "turned off by a click";
    table_.PluginReloaded();
    table_.SetQuiet(true);
    open_ = 1;  // what a fresh plug-in would hold is of no matter: the host sets it
    DrawPlugin();
    EXPECT_EQ(open_, 0);
}

TEST_F(IMGuiApiTableTest, CloseButtonClearsTheOpenFlag) {
    Frame([this] { DrawPlugin(); });
    Frame([this] { DrawPlugin(); });
    ASSERT_EQ(open_, 1);
    ImGuiWindow* window = ImGui::FindWindowByName("Motion Data");
    ASSERT_NE(window, nullptr);
    const ImRect bar = window->TitleBarRect();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    const ImVec2 close(bar.Max.x - style.FramePadding.x - size * 0.5f,
                       bar.Min.y + style.FramePadding.y + size * 0.5f);
    Click(close);
    EXPECT_EQ(open_, 0);
}

TEST_F(IMGuiApiTableTest, OptionsBecomeWindowFlags) {
    struct Case {
        int32_t options;
        ImGuiWindowFlags expected;
        ImGuiWindowFlags absent;
    };
    const Case cases[] = {
        {66, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize, ImGuiWindowFlags_NoTitleBar},
        {0, 0, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize},
        {1, ImGuiWindowFlags_NoTitleBar, ImGuiWindowFlags_AlwaysAutoResize},
        // Dear ImGui's own bits (child window, tooltip, popup) are not the caller's to set.
        {66 | ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup,
         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize,
         ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        options_ = c.options;
        Frame([this] { DrawPlugin(); });
        ImGuiWindow* window = ImGui::FindWindowByName("Motion Data");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Flags & c.expected, c.expected);
        EXPECT_EQ(window->Flags & c.absent, 0);
    }
}

TEST_F(IMGuiApiTableTest, UnbalancedWindowsLeaveTheFrameWhole) {
    int32_t open = 1;
    int32_t result = 0;
    const std::function<void()> draws[] = {
        [&] { api_->endWindow(); },
        [&] { api_->beginWindow("Motion Data", kOptions, &open, &result); },
        [&] {
            api_->beginWindow("Motion Data", kOptions, &open, &result);
            api_->endWindow();
            api_->endWindow();
        },
        [&] {
            api_->beginWindow("Motion Data", kOptions, nullptr, nullptr);
            api_->beginWindow(nullptr, kOptions, &open, &result);
        },
        [&] {
            api_->addText(nullptr);
            api_->addColoredText(nullptr, "no colour");
            api_->addColoredText(nullptr, nullptr);
            api_->addToggle(nullptr, nullptr, nullptr);
            api_->addBoolValue(nullptr, false);
            api_->addFloatValue(nullptr, 1.0f, nullptr);
        },
    };
    for (const auto& draw : draws) Frame(draw);
    // Still drawing: the host's own window came through every one of them.
    EXPECT_NE(ImGui::FindWindowByName("Debug UI"), nullptr);
}

}  // namespace
