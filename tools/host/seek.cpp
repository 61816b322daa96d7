/*
 * Turns typed requests into seek targets, targets into frame numbers, and a pair of frame numbers
 * into a plan for getting from one to the other. ParseControlScript splits a list of requests and
 * leaves the targets to ParseSeekTarget; ResolveSeek then fits a target to the Timeline, and
 * PlanSeek compares plain frame numbers. The functions keep no state between calls.
 */
#include "tools/host/seek.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace host {
namespace {

// The clock is a sum of single-precision frame times: "2s" must find the frame that reaches
// 1.99999... as a person reads it.
constexpr double kClockSlack = 1e-6;

std::string Trimmed(const std::string& text) {
    // Text of nothing but blanks has to return early, because substr throws when it starts at
    // npos.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool Digits(const std::string& text) {
    // Empty text is refused so that a blank request is not read as frame 0.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// On false, target is left as it was. Plain digits are tried first, so a time needs its closing
// "s".
bool ParseSeekTarget(const std::string& given, SeekTarget& target) {
    std::string text = Trimmed(given);
    if (Digits(text)) {
        target.kind = SeekTarget::Kind::Frame;
        target.frame = static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
        return true;
    }
    if (text.empty() || text.back() != 's') return false;
    // The second trim removes the blank before the unit, as in "20.5 s".
    text = Trimmed(text.substr(0, text.size() - 1));
    // Digits with at most one point among them: no sign, no exponent, no "inf".
    std::size_t points = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    // ".5" and "5." pass; a lone "." has no digit and "1.2.3" has too many points.
    if (digits == 0 || points > 1) return false;
    target.kind = SeekTarget::Kind::Time;
    target.seconds = std::strtod(text.c_str(), nullptr);
    return true;
}

std::string SeekTargetText(const SeekTarget& target) {
    switch (target.kind) {
        case SeekTarget::Kind::Back:
            return "back";
        case SeekTarget::Kind::Frame:
            return std::to_string(target.frame);
        case SeekTarget::Kind::Time: {
            char text[64];
            std::snprintf(text, sizeof text, "%.6f", target.seconds);
            std::string shown = text;
            // The point stops the erasing, so zeros before it survive: "20.500000" becomes "20.5",
            // and "100.000000" becomes "100." and then "100".
            shown.erase(shown.find_last_not_of('0') + 1);
            if (shown.back() == '.') shown.pop_back();
            return shown + "s";
        }
    }
    return {};
}

std::size_t ResolveSeek(const SeekTarget& target, std::size_t current, const Timeline& timeline) {
    const std::size_t frames = timeline.Frames();
    // With no frames at all, last is 0 rather than a wrapped-around huge number.
    const std::size_t last = frames == 0 ? 0 : frames - 1;
    switch (target.kind) {
        case SeekTarget::Kind::Back:
            return current == 0 ? 0 : current - 1;
        case SeekTarget::Kind::Frame:
            return target.frame < last ? target.frame : last;
        case SeekTarget::Kind::Time: {
            // "2s" looks for 1.999999, so a frame whose clock summed to 1.9999995 is found instead
            // of the one after it.
            const std::size_t k = timeline.FirstReaching(target.seconds - kClockSlack);
            return k < frames ? k : last;
        }
    }
    return current;
}

bool PastTheEnd(const SeekTarget& target, const Timeline& timeline) {
    switch (target.kind) {
        case SeekTarget::Kind::Back:
            return false;
        case SeekTarget::Kind::Frame:
            return target.frame >= timeline.Frames();
        case SeekTarget::Kind::Time:
            // Uses the same slack as ResolveSeek, so both agree on whether a frame reaches the
            // time.
            return timeline.FirstReaching(target.seconds - kClockSlack) >= timeline.Frames();
    }
    return false;
}

// From 10 to 15, first is 11: frames 11 to 14 are quiet and 15 is shown. From 10 to 4, a restart
// plays 0 to 3 quietly first. When none is set, first carries no meaning.
SeekPlan PlanSeek(std::size_t current, std::size_t target) {
    SeekPlan plan;
    plan.target = target;
    if (target == current) {
        plan.none = true;
    } else if (target < current) {
        plan.restart = true;
        plan.first = 0;
    } else {
        plan.first = current + 1;
    }
    return plan;
}

std::vector<Request> ParseControlScript(const std::string& text) {
    std::vector<Request> requests;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the length is huge and substr cuts it at the end of the text. An
        // empty item, as after a trailing comma, matches nothing below and throws.
        const std::string item = Trimmed(text.substr(start, comma - start));
        Request r;
        if (item == "step") {
            r.kind = Request::Kind::Next;
        } else if (item == "back") {
            // The target is left at its default, whose kind is Back.
            r.kind = Request::Kind::Seek;
        } else if (item == "close") {
            r.kind = Request::Kind::Close;
        } else if (item.rfind("goto ", 0) == 0 && ParseSeekTarget(item.substr(5), r.target)) {
            r.kind = Request::Kind::Seek;
        } else {
            throw std::invalid_argument("--control: '" + item +
                                        "' is none of step, back, goto FRAME, goto SECONDSs, close");
        }
        requests.push_back(r);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return requests;
}

}  // namespace host
