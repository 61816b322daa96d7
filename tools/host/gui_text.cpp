// The text debug interface: every IMGuiAPI call that the plug-in makes becomes one text row, laid
// out as a two-column window would show it (label, then value). It checks the calls as the
// immediate-mode rules demand: a window ended once after each begin, a toggle with somewhere to
// keep its state, a format with one floating-point conversion.
#include <cstdio>

#include "tools/host/drawing_slots.h"
#include "tools/host/float_format.h"
#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/host/unused_slots.h"

namespace host {
namespace {

const char* const kTableName = "IMGuiAPI";
// A least width, not a limit: a label longer than 36 characters is kept and pushes its value to
// the right.
constexpr int kLabelWidth = 36;

// The table's functions carry no object argument, so they find this object through current_. A
// frame runs BeginFrame, the drawing calls, then EndFrame: the calls append to rows_, and EndFrame
// hands the finished rows to last_, which LastFrame copies out. The checks run in every frame,
// while the rows depend on keep_.
class TextGui : public HostGui {
public:
    explicit TextGui(HostLog& log) : log_(log) {
        current_ = this;
        FillUnusedSlots<&kTableName>(api_);
        SetDrawingSlots<TextGui>(api_);
    }
    ~TextGui() override {
        // An interface built later has already taken current_ over and must keep it.
        if (current_ == this) current_ = nullptr;
    }

    IMGuiAPI* Api() override { return &api_; }

    void BeginFrame() override {
        rows_.clear();
        // A window left open is reported once, by EndFrame; without this reset the next frame's
        // first BeginWindow would be reported as nested too.
        depth_ = 0;
    }

    void EndFrame() override {
        if (depth_ != 0) log_.Problem("BeginWindow without its EndWindow in one OnDebugDraw");
        // A frame that is not kept leaves last_ as it was, so LastFrame goes on answering the last
        // kept one. The old rows that come back through the swap are cleared by BeginFrame.
        if (keep_) last_.swap(rows_);
    }

    // To be set between frames: turned on after BeginFrame, it would leave last_ with only the
    // later rows of that frame.
    void KeepText(bool keep) override { keep_ = keep; }

    std::vector<std::string> LastFrame() const override { return last_; }

private:
    template <typename Impl>
    friend void host::SetDrawingSlots(IMGuiAPI& api);
    static TextGui& Current() { return *current_; }

    void Row(std::string text) {
        if (keep_) rows_.push_back(std::move(text));
    }

    void ValueRow(const char* label, const std::string& value) {
        if (!keep_) return;
        // The label is cut at 255 characters with its padding; the value is joined afterwards as a
        // string and is not cut. "Speed" gets 31 spaces of padding and one more, so its value
        // starts after 37 characters.
        char head[256];
        std::snprintf(head, sizeof head, "%-*s ", kLabelWidth, label != nullptr ? label : "(null)");
        Row(head + value);
    }

    bool Text(const char* text, const char* what) {
        if (text != nullptr) return true;
        log_.Problem(std::string(what) + " given a null text");
        return false;
    }

    static int32_t BeginWindow(const char* title, int32_t options, int32_t* open, int32_t* result) {
        TextGui& g = Current();
        if (g.depth_ != 0) g.log_.Problem("BeginWindow inside another window");
        // A nested window is counted although it is reported, so that its own EndWindow finds a
        // begin to match.
        ++g.depth_;
        if (g.keep_) {
            char text[300];
            std::snprintf(text, sizeof text, "== %s == (options %d%s)",
                          title != nullptr ? title : "(null)", options,
                          open == nullptr ? ", no open flag" : "");
            g.Row(text);
        }
        // The window counts as open in every frame, so both answers are 1; the open flag is only
        // mentioned in the row and never written.
        if (result != nullptr) *result = 1;
        return 1;
    }

    static int32_t EndWindow() {
        TextGui& g = Current();
        // The depth never falls below zero, so one surplus EndWindow does not upset the check of
        // the windows after it.
        if (g.depth_ == 0) {
            g.log_.Problem("EndWindow without a BeginWindow");
        } else {
            --g.depth_;
        }
        g.Row("== end ==");
        return 0;
    }

    static int32_t AddSeparator() {
        TextGui& g = Current();
        if (g.keep_) g.Row(std::string(kLabelWidth + 12, '-'));
        return 0;
    }

    static int32_t AddText(const char* text) {
        TextGui& g = Current();
        // The null check stands first, so that a null text is reported also in a frame that keeps
        // no rows.
        if (g.Text(text, "AddText") && g.keep_) g.Row(text);
        return 0;
    }

    static int32_t AddColoredText(const float* rgba, const char* text) {
        TextGui& g = Current();
        if (!g.Text(text, "AddColoredText")) return 0;
        if (rgba == nullptr) {
            g.log_.Problem("AddColoredText given a null colour");
            // The text is still shown, only without its colour.
            if (g.keep_) g.Row(text);
            return 0;
        }
        if (!g.keep_) return 0;
        char colour[96];
        std::snprintf(colour, sizeof colour, "   {rgba %.2f %.2f %.2f %.2f}", static_cast<double>(rgba[0]),
                      static_cast<double>(rgba[1]), static_cast<double>(rgba[2]),
                      static_cast<double>(rgba[3]));
        g.Row(text + std::string(colour));
        return 0;
    }

    // The user has the toggle on: the host sets the plug-in's flag through its pointer.
    static int32_t AddToggle(const char* label, int32_t* value, int32_t* word) {
        TextGui& g = Current();
        (void)word;
        if (value == nullptr) {
            g.log_.Problem("AddToggle given no flag to set");
        } else {
            *value = 1;
        }
        if (g.keep_) g.Row(std::string("[x] ") + (label != nullptr ? label : "(null)"));
        return 1;
    }

    static int32_t AddBoolValue(const char* label, bool value) {
        TextGui& g = Current();
        if (g.keep_) g.ValueRow(label, value ? "true" : "false");
        return 0;
    }

    static int32_t AddFloatValue(const char* label, float value, const char* format) {
        TextGui& g = Current();
        // The format is checked in every frame, and applied only to a frame whose text is kept.
        if (format == nullptr || !OneFloatConversion(format)) {
            g.log_.Problem(std::string("AddFloatValue given the format ") +
                           (format != nullptr ? "'" + std::string(format) + "'" : "null") +
                           ", not one with a single floating-point conversion");
        }
        if (!g.keep_) return 0;
        char text[128];
        // A refused format still gives a row, since FormatFloat falls back to "%g": 12.5 with "%d"
        // is reported and shown as "12.5". Text beyond 127 characters is cut.
        FormatFloat(text, sizeof text, format, value);
        g.ValueRow(label, text);
        return 0;
    }

    static TextGui* current_;

    HostLog& log_;
    IMGuiAPI api_;
    int depth_ = 0;
    bool keep_ = true;
    std::vector<std::string> rows_;
    std::vector<std::string> last_;
};

TextGui* TextGui::current_ = nullptr;

}  // namespace

std::unique_ptr<HostGui> MakeTextGui(HostLog& log) { return std::make_unique<TextGui>(log); }

}  // namespace host
