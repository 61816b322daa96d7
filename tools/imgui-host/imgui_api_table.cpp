/*
 * Static slot functions receive the plug-in's calls, find the live table through current_, pass
 * the call to the journal's copy and then draw the matching widget. BeginDebugUI and EndDebugUI
 * must bracket those calls in a drawn frame. In quiet mode a slot stops after the journal, and
 * AddToggle also keeps its flags. Between frames the object carries the label width that places
 * the value column and the toggle states that outlive a reload.
 */
#include "tools/imgui-host/imgui_api_table.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "tools/host/drawing_slots.h"
#include "tools/host/float_format.h"

namespace imgui_host {
namespace {

const char* const kDebugWindowTitle = "Debug UI";
const ImVec2 kDebugWindowPos(10.0f, 10.0f);
const ImVec2 kPluginWindowPos(kPluginWindowX, kPluginWindowY);
// The window flags a caller may ask for; the bits above are Dear ImGui's own (child windows,
// tooltips, popups) and would break its bookkeeping.
constexpr ImGuiWindowFlags kCallerWindowFlags = (ImGuiWindowFlags_UnsavedDocument << 1) - 1;

// Keeps a null label from reaching std::string or the text measuring, neither of which accepts
// one.
const char* OrPlaceholder(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

IMGuiApiTable* IMGuiApiTable::current_ = nullptr;

// Both members start as copies, and the drawing slots are then replaced in api_ alone. journal_
// must keep the original pointers, or a slot handing its call on would call itself.
IMGuiApiTable::IMGuiApiTable(const IMGuiAPI& journal) : journal_(journal), api_(journal) {
    current_ = this;
    host::SetDrawingSlots<IMGuiApiTable>(api_);
}

IMGuiApiTable::~IMGuiApiTable() {
    // A table made later may have taken over current_, and its claim must survive this one's end.
    if (current_ == this) current_ = nullptr;
}

// Needs a live table: the pointer is not checked.
IMGuiApiTable& IMGuiApiTable::Current() { return *current_; }

void IMGuiApiTable::BeginDebugUI(const std::string& status) {
    // Labels 60 and 90 pixels wide in one frame put the next frame's column after 90, and the
    // measuring starts again from zero.
    widestLabel_ = widestLabelNow_;
    widestLabelNow_ = 0.0f;
    ImGui::SetNextWindowPos(kDebugWindowPos, ImGuiCond_FirstUseEver);
    ImGui::Begin(kDebugWindowTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    if (!status.empty()) ImGui::TextUnformatted(status.c_str());
}

void IMGuiApiTable::EndDebugUI() {
    // A window the plug-in left open is closed here, so that ImGui's frame stays whole; the
    // journal reports the fault.
    for (; depth_ > 0; --depth_) ImGui::End();
    ImGui::End();
}

void IMGuiApiTable::ValueRow(const char* label, const char* value) {
    const char* text = OrPlaceholder(label);
    const float width = ImGui::CalcTextSize(text).x;
    widestLabelNow_ = std::max(widestLabelNow_, width);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::TextUnformatted(text);
    // With a widest label of 90, a padding of 8 and a spacing of 8, values start at 8 + 90 + 16 =
    // 114. A wider label that is new this frame moves just its own value; the other rows follow in
    // the next frame.
    ImGui::SameLine(style.WindowPadding.x + std::max(widestLabel_, width) + 2.0f * style.ItemSpacing.x);
    ImGui::TextUnformatted(value);
}

int32_t IMGuiApiTable::BeginWindow(const char* title, int32_t options, int32_t* open, int32_t* result) {
    IMGuiApiTable& t = Current();
    const int32_t journalled = t.journal_.beginWindow(title, options, open, result);
    if (t.quiet_) return journalled;
    bool shown = open == nullptr || *open != 0;
    ImGui::SetNextWindowPos(kPluginWindowPos, ImGuiCond_FirstUseEver);
    const bool visible = ImGui::Begin(title != nullptr ? title : "(untitled)",
                                      open != nullptr ? &shown : nullptr,
                                      static_cast<ImGuiWindowFlags>(options) & kCallerWindowFlags);
    // Counted even when Begin returns false, because Dear ImGui wants an End for every Begin,
    // collapsed windows included.
    ++t.depth_;
    // The window's close button clears the plug-in's flag, as its toggle would.
    if (open != nullptr && !shown) *open = 0;
    // Replaces whatever the journal call left in result, so the plug-in learns the state of the
    // window as drawn.
    if (result != nullptr) *result = visible ? 1 : 0;
    return visible ? 1 : 0;
}

int32_t IMGuiApiTable::EndWindow() {
    IMGuiApiTable& t = Current();
    t.journal_.endWindow();
    if (t.quiet_) return 0;
    // An end without a begin still reaches the journal but is not drawn, as it would close the
    // host's debug window instead.
    if (t.depth_ > 0) {
        ImGui::End();
        --t.depth_;
    }
    return 0;
}

int32_t IMGuiApiTable::AddSeparator() {
    Current().journal_.addSeparator();
    if (Current().quiet_) return 0;
    ImGui::Separator();
    return 0;
}

int32_t IMGuiApiTable::AddText(const char* text) {
    Current().journal_.addText(text);
    if (Current().quiet_) return 0;
    if (text != nullptr) ImGui::TextUnformatted(text);
    return 0;
}

int32_t IMGuiApiTable::AddColoredText(const float* rgba, const char* text) {
    Current().journal_.addColoredText(rgba, text);
    if (Current().quiet_) return 0;
    if (text == nullptr) return 0;
    if (rgba == nullptr) {
        ImGui::TextUnformatted(text);
    } else {
        // rgba must point to four floats. The text is passed as an argument, so percent signs in
        // it stay literal.
        ImGui::TextColored(ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]), "%s", text);
    }
    return 0;
}

int32_t IMGuiApiTable::AddToggle(const char* label, int32_t* value, int32_t* word) {
    IMGuiApiTable& t = Current();
    // The journal writes what it is shown but must not hold the flag on: that is the checkbox's.
    int32_t journalled = value != nullptr ? *value : 0;
    t.journal_.addToggle(label, value != nullptr ? &journalled : nullptr, word);
    if (value == nullptr) return 0;
    const std::string name = OrPlaceholder(label);
    // insert succeeds just for the first call with this label since the load, and then the
    // plug-in's own value is overwritten. A toggle last seen at 0 comes back as 0 after a reload,
    // not as 1. Toggles with the same label share one state.
    if (t.shownSinceLoad_.insert(name).second) {
        const auto known = t.toggles_.find(name);
        *value = known != t.toggles_.end() ? known->second : 1;
    }
    if (t.quiet_) {
        t.toggles_[name] = *value;
        return 0;
    }
    bool on = *value != 0;
    const bool changed = ImGui::Checkbox(name.c_str(), &on);
    if (changed) *value = on ? 1 : 0;
    t.toggles_[name] = *value;
    // Reports a click alone; a value restored above does not count as a change.
    return changed ? 1 : 0;
}

int32_t IMGuiApiTable::AddBoolValue(const char* label, bool value) {
    IMGuiApiTable& t = Current();
    t.journal_.addBoolValue(label, value);
    if (t.quiet_) return 0;
    t.ValueRow(label, value ? "true" : "false");
    return 0;
}

int32_t IMGuiApiTable::AddFloatValue(const char* label, float value, const char* format) {
    IMGuiApiTable& t = Current();
    t.journal_.addFloatValue(label, value, format);
    if (t.quiet_) return 0;
    char text[128];
    host::FormatFloat(text, sizeof text, format, value);
    t.ValueRow(label, text);
    return 0;
}

}  // namespace imgui_host
