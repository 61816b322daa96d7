/*
 * Draws a ScopeWindow as one ImGui window: lines on the frame and its newest record, then for each
 * strip a row of numbers above a plot. The plot widget fetches its values through PlotValue;
 * ShadeAndMark then paints over the finished plot, finding it as the last item drawn. RecordX has
 * to place records just as the widget does, or shades and marks would drift off the curve. The
 * data is only read, and nothing is kept here from one frame to the next.
 */
#include "tools/imgui-host/scope_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace imgui_host {
namespace {

const char* const kScopeTitle = "Telemetry scope";
constexpr float kPlotWidth = 420.0f;
constexpr float kPlotHeight = 50.0f;
const ImU32 kIdleShade = IM_COL32(150, 150, 150, 70);
const ImVec4 kMarkColour(1.0f, 0.25f, 0.2f, 1.0f);
const ImVec4 kQuietColour(0.6f, 0.6f, 0.6f, 1.0f);

// Handed to PlotValue through the widget's void pointer; it has to live only until the plot call
// returns.
struct Series {
    const host::ScopeWindow* window;
    std::size_t strip;
};

// The value a plot widget is given: a number that is none is drawn at the top edge, where its mark is.
float PlotValue(void* data, int index) {
    const Series& s = *static_cast<const Series*>(data);
    const double v = s.window->records[static_cast<std::size_t>(index)].values[s.strip];
    return static_cast<float>(std::isnan(v) ? s.window->high[s.strip] : v);
}

// Where record i lies across a plot's inner area: the centre of its place.
float RecordX(const ImVec2& min, const ImVec2& max, std::size_t i, std::size_t count, bool bars) {
    // Bars sit in the middle of equal slots, line points run from edge to edge. Across 400 pixels,
    // five bars lie at 40 to 360, five line points at 0 to 400. A single line point has no spacing
    // to divide by and takes the left edge.
    const float width = max.x - min.x;
    if (bars) return min.x + width * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
    if (count < 2) return min.x;
    return min.x + width * static_cast<float>(i) / static_cast<float>(count - 1);
}

// Call it straight after the plot, with no item between: the rectangle comes from ImGui's last
// item, and taking off the frame padding leaves the area the curve is drawn in.
void ShadeAndMark(const host::ScopeWindow& w, std::size_t strip, bool bars) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 min(ImGui::GetItemRectMin().x + style.FramePadding.x,
                     ImGui::GetItemRectMin().y + style.FramePadding.y);
    const ImVec2 max(ImGui::GetItemRectMax().x - style.FramePadding.x,
                     ImGui::GetItemRectMax().y - style.FramePadding.y);
    const std::size_t n = w.records.size();
    // Half the distance between neighbours, so that a shade covers its records' whole places: with
    // five records on 400 pixels, 40 for bars and 50 for lines.
    const float half = n > 1 ? (max.x - min.x) / static_cast<float>(bars ? n : n - 1) * 0.5f : 0.0f;
    for (const host::ScopeRun& run : w.idle) {
        // Both ends of a run belong to it. The clamp matters for lines, whose outer records lie on
        // the edges: half of their place would fall outside.
        const float x0 = std::max(min.x, RecordX(min, max, run.first, n, bars) - half);
        const float x1 = std::min(max.x, RecordX(min, max, run.last, n, bars) + half);
        // At least one pixel wide, so that a short run among many records still shows.
        draw->AddRectFilled(ImVec2(x0, min.y), ImVec2(std::max(x1, x0 + 1.0f), max.y), kIdleShade);
    }
    const ImU32 mark = ImGui::GetColorU32(kMarkColour);
    for (const host::ScopeMark& m : w.marks) {
        if (m.strip != strip) continue;
        const float x = RecordX(min, max, m.record, n, bars);
        // Negated so that a NaN, for which every comparison is false, goes to the top, where
        // PlotValue draws it.
        const bool top = !(m.value < 0.0);
        const float tip = top ? min.y + 7.0f : max.y - 7.0f;
        const float base = top ? min.y : max.y;
        draw->AddTriangleFilled(ImVec2(x - 4.0f, base), ImVec2(x + 4.0f, base), ImVec2(x, tip), mark);
        const std::string text = host::ScopeNumber(m.value, m.strip);
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        // Left of the mark when the text would leave the plot on the right.
        const float tx = x + 6.0f + size.x > max.x ? x - 6.0f - size.x : x + 6.0f;
        const float ty = top ? min.y : max.y - size.y;
        draw->AddText(ImVec2(tx, ty), mark, text.c_str());
    }
}

}  // namespace

// When current is set, records must not be empty: its last entry is read without a check.
void DrawScope(const host::ScopeWindow& w, bool shot) {
    ImGui::SetNextWindowPos(shot ? ImVec2(kScopeShotX, kScopeShotY) : ImVec2(kScopeWindowX, kScopeWindowY),
                            shot ? ImGuiCond_Always : ImGuiCond_FirstUseEver);
    ImGui::Begin(kScopeTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::Text("frame %zu, t %.3f s: the last %g s, %zu records", w.frame, w.clock, w.seconds,
                w.records.size());
    if (w.current) {
        ImGui::Text("this frame: %s", w.records.back().idle ? "idle" : "running");
    } else {
        ImGui::TextColored(kQuietColour, "this frame: no record sent");
    }
    ImGui::SameLine();
    ImGui::TextColored(kQuietColour, "   grey: idle records");
    const float valueColumn = 160.0f;
    const float scaleColumn = 260.0f;
    for (std::size_t s = 0; s < host::kScopeStripCount; ++s) {
        const host::ScopeStrip& strip = host::kScopeStrips[s];
        // The plots all share the label "##strip"; the strip's number keeps their ImGui identities
        // apart.
        ImGui::PushID(static_cast<int>(s));
        ImGui::Text("%s (%s)", strip.label, strip.unit);
        ImGui::SameLine(valueColumn);
        const std::string value = w.current ? host::ScopeNumber(w.records.back().values[s], s) : "-";
        // A cap of 0 or less means none. The negated test also colours a NaN; with a cap of 2,
        // -2.5 is coloured and 2 is not.
        if (w.current && strip.cap > 0.0 && !(std::fabs(w.records.back().values[s]) <= strip.cap)) {
            ImGui::TextColored(kMarkColour, "%s", value.c_str());
        } else {
            ImGui::TextUnformatted(value.c_str());
        }
        ImGui::SameLine(scaleColumn);
        ImGui::TextColored(kQuietColour, "%s to %s", host::ScopeNumber(w.low[s], s).c_str(),
                           host::ScopeNumber(w.high[s], s).c_str());
        Series series{&w, s};
        const bool bars = strip.scale == host::ScopeScale::Classes;
        const int count = static_cast<int>(w.records.size());
        // The strip spans the window's seconds: records that cover less of it (the first
        // seconds of a run) take the right-hand part, the rest stays empty.
        float empty = 0.0f;
        if (count > 0) {
            const double span = w.records.back().time - w.records.front().time;
            // The newest record lasts a step too: 50 records 0.1 s apart span 4.9 s but cover 5 s.
            // In a 20 s window that is a quarter, which leaves about 315 of the 420 pixels empty.
            // A lone record covers nothing by this sum and gets the minimum of a twentieth.
            const double step = count > 1 ? span / static_cast<double>(count - 1) : 0.0;
            const double covered = std::min(1.0, (span + step) / w.seconds);
            empty = std::floor(kPlotWidth * static_cast<float>(1.0 - std::max(covered, 0.05)));
        }
        if (empty >= 1.0f) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddRectFilled(
                at, ImVec2(at.x + empty, at.y + kPlotHeight),
                ImGui::GetColorU32(ImGuiCol_FrameBg, 0.35f), ImGui::GetStyle().FrameRounding);
            // Drawing the rectangle takes no room in the layout; the dummy does, and the zero
            // spacing after it joins the plot on seamlessly.
            ImGui::Dummy(ImVec2(empty, kPlotHeight));
            ImGui::SameLine(0.0f, 0.0f);
        }
        const ImVec2 size(kPlotWidth - empty, kPlotHeight);
        const float low = static_cast<float>(w.low[s]);
        const float high = static_cast<float>(w.high[s]);
        if (bars) {
            ImGui::PlotHistogram("##strip", PlotValue, &series, count, 0, nullptr, low, high, size);
        } else {
            ImGui::PlotLines("##strip", PlotValue, &series, count, 0, nullptr, low, high, size);
        }
        if (count > 0) ShadeAndMark(w, s, bars);
        ImGui::PopID();
    }
    ImGui::End();
}

}  // namespace imgui_host
