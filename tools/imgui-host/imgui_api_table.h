// The IMGuiAPI table drawn with Dear ImGui: each slot the plug-in calls becomes the widget a host
// would use for it, in the ImGui frame under way. Every call is first handed on to a journal
// table (the host's text interface), which checks it, reports what breaks the rules and keeps
// its row, so that what is drawn and what is written come from the same calls.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "plugin/host_api.h"
#include "tools/host/drawing_slots.h"

namespace imgui_host {

// Where the host first places a window that the plug-in begins, in pixels from the top left,
// below the host's own debug window.
constexpr float kPluginWindowX = 10.0f;
constexpr float kPluginWindowY = 96.0f;

class IMGuiApiTable {
public:
    // Copies the journal's table, so that the slots drawn nowhere report as the journal's do.
    explicit IMGuiApiTable(const IMGuiAPI& journal);
    ~IMGuiApiTable();
    IMGuiApiTable(const IMGuiApiTable&) = delete;
    IMGuiApiTable& operator=(const IMGuiApiTable&) = delete;

    IMGuiAPI* Api() { return &api_; }

    // Around each OnDebugDraw, inside an ImGui frame: the host's own debug window, in which the
    // plug-in's toggle sits, with the host's status line at its top.
    void BeginDebugUI(const std::string& status);
    void EndDebugUI();

    // The plug-in was loaded anew, its flags cleared: its toggles are set again as they were.
    void PluginReloaded() { shownSinceLoad_.clear(); }
    // Frames on the way to another (--interactive): every call goes to the journal and the
    // toggles are kept, but nothing is laid out, outside any ImGui frame.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

private:
    template <typename Impl>
    friend void host::SetDrawingSlots(IMGuiAPI& api);
    static IMGuiApiTable& Current();
    void ValueRow(const char* label, const char* value);

    static int32_t BeginWindow(const char* title, int32_t options, int32_t* open, int32_t* result);
    static int32_t EndWindow();
    static int32_t AddSeparator();
    static int32_t AddText(const char* text);
    static int32_t AddColoredText(const float* rgba, const char* text);
    static int32_t AddToggle(const char* label, int32_t* value, int32_t* word);
    static int32_t AddBoolValue(const char* label, bool value);
    static int32_t AddFloatValue(const char* label, float value, const char* format);

    static IMGuiApiTable* current_;

    IMGuiAPI journal_;
    IMGuiAPI api_;
    int depth_ = 0;  // windows begun by the plug-in and not yet ended
    bool quiet_ = false;
    // The value column starts right of the widest label of the frame before, as a two-column
    // window would lay it out; the first frame uses each row's own label.
    float widestLabel_ = 0.0f;
    float widestLabelNow_ = 0.0f;
    // Each toggle as it was last drawn. The first time a loaded plug-in shows a toggle, the host
    // sets it so: on for one never seen, as a user would turn it on before looking at a window.
    std::map<std::string, int32_t> toggles_;
    std::set<std::string> shownSinceLoad_;
};

}  // namespace imgui_host
