#include "tools/host/review.h"

#include <charconv>
#include <cstring>

#include "tools/host/capture_comparison.h"
#include "tools/host/os.h"
#include "tools/host/scenario.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// The frame a record was sent in, from its first field; false outside a frame.
bool FrameOf(std::string_view field, std::size_t& k) {
    unsigned long long number = 0;
    const std::from_chars_result read = std::from_chars(field.data(), field.data() + field.size(), number);
    if (field.empty() || read.ec != std::errc()) return false;
    k = static_cast<std::size_t>(number);
    return true;
}

}  // namespace

RunReview::RunReview(std::filesystem::path telemetry, RecordTally* tally,
                     CaptureComparison& comparison)
    : telemetry_(std::move(telemetry)), tally_(tally), comparison_(comparison) {}

bool RunReview::Open(std::string& error) {
    if (telemetry_.empty()) return true;
    in_.open(telemetry_, std::ios::binary);
    buffer_.resize(kPiece);
    std::string_view header;
    if (!NextLine(header) || header != RecorderHeader()) {
        error = Utf8FromPath(telemetry_) + " does not start with the recorder's header";
        return false;
    }
    begin_ += header.size() + 1;
    return true;
}

// The next whole line at begin_, read on from the file as it grows; a line without its line feed
// yet is left for a later call (the recorder writes each row whole, with its line feed).
bool RunReview::NextLine(std::string_view& line) {
    for (;;) {
        const char* const data = buffer_.data();
        const void* feed = std::memchr(data + begin_, '\n', end_ - begin_);
        if (feed != nullptr) {
            line = std::string_view(data + begin_, static_cast<std::size_t>(static_cast<const char*>(feed) - data) - begin_);
            return true;
        }
        std::memmove(buffer_.data(), data + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        if (end_ == buffer_.size()) buffer_.resize(2 * buffer_.size());
        // The end of the file as it was: it may have grown since. Windows' C library reads
        // nothing more from a file once a read has met its end, until it is told a place.
        in_.clear();
        if (atEnd_) in_.seekg(static_cast<std::streamoff>(read_));
        in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
        const std::size_t got = static_cast<std::size_t>(in_.gcount());
        atEnd_ = got < buffer_.size() - end_;
        if (got == 0) return false;
        end_ += got;
        read_ += got;
    }
}

bool RunReview::Records(std::size_t k, const Frame* frame, const Frame* before, std::string& error) {
    using recording::kFirstRecordColumn;
    if (telemetry_.empty()) return true;
    const bool wantsRecords = frame != nullptr && comparison_.WantsRecords();
    std::string_view line;
    while (NextLine(line)) {
        fields_.clear();
        for (std::size_t start = 0;;) {
            const std::size_t comma = line.find(',', start);
            fields_.push_back(line.substr(start, comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        // A record sent outside a frame has no frame's answers; the recorder writes the frames'
        // records in their order, and a later frame's are left for it.
        const Frame* in = nullptr;
        const Frame* previous = nullptr;
        std::size_t sentIn = 0;
        if (fields_.size() == recording::kColumnCount && FrameOf(fields_[0], sentIn)) {
            if (frame != nullptr && sentIn > k) return true;
            if (frame != nullptr && sentIn == k) {
                in = frame;
                previous = before;
            }
        }
        begin_ += line.size() + 1;
        ++number_;
        if (in != nullptr && wantsRecords) {
            ReplayedRecord& replayed = sent_.emplace_back();
            RecordValues& values = replayed.values;
            // Written as the capture holds it, a record holds the captured values.
            const std::string_view record = line.substr(
                static_cast<std::size_t>(fields_[kFirstRecordColumn].data() - line.data()));
            replayed.asCaptured = in->sent != 0 && record == in->sentText;
            if (!replayed.asCaptured) {
                for (std::size_t i = 0; i < values.size(); ++i) {
                    const std::string_view text = fields_[kFirstRecordColumn + i];
                    if (ReadRecordValue(i, text, values[i])) continue;
                    error = Utf8FromPath(telemetry_) + ":" + std::to_string(number_) + ": " +
                            recording::kColumns[kFirstRecordColumn + i] + ": '" +
                            std::string(text) + "' is not " + RecordValueKind(i);
                    return false;
                }
            }
        }
        if (tally_ != nullptr) tally_->Add(fields_, in, previous);
    }
    return true;
}

bool RunReview::Played(std::size_t k, const Frame& frame, const Frame* before, double clock,
                       std::string& error) {
    sent_.clear();
    if (tally_ != nullptr) tally_->Played(frame);
    if (!Records(k, &frame, before, error)) return false;
    comparison_.Played(frame, clock, sent_);
    return true;
}

bool RunReview::End(std::string& error) { return Records(0, nullptr, nullptr, error); }

bool ReviewAgain(const Scenario& scenario, std::size_t played, RunReview& review,
                 std::string& error) {
    Scenario::Reader reader = scenario.Read();
    // The frame read last and the one before it, by the parity of their numbers.
    Frame rows[2];
    for (std::size_t k = 0; k < played && reader.Next(rows[k % 2]); ++k) {
        if (!review.Played(k, rows[k % 2], k == 0 ? nullptr : &rows[(k - 1) % 2], reader.Clock(),
                           error)) {
            return false;
        }
    }
    return review.End(error);
}

bool CheckRecorderWrites(const Summary& summary, const std::filesystem::path& telemetry,
                         const std::filesystem::path& journal, std::string& error) {
    const std::string text = GetEnvironment(recording::kStatusVariable);
    recording::RecorderStatus status;
    if (!recording::ReadStatus(text, status)) {
        if (summary.rows == 0) return true;  // the plug-in never loaded it
        error = Utf8FromPath(telemetry) + " holds " + std::to_string(summary.rows) +
                " rows, but the motion recorder says nothing of them";
        return false;
    }
    if (!status.error.empty()) {
        error = "the motion recorder could not write all it was sent, in " +
                Utf8FromPath(telemetry.parent_path()) + ": " + status.error;
        return false;
    }
    if (!status.unloaded) {
        error = "the motion library was still loaded after the plug-in's shutdown, so the "
                "recorder's files cannot be known to be whole";
        return false;
    }
    if (summary.rows != status.records || status.rows != status.records) {
        error = Utf8FromPath(telemetry) + " holds " + std::to_string(summary.rows) + " rows of the " +
                std::to_string(status.records) + " records the plug-in sent (the recorder wrote " +
                std::to_string(status.rows) + ")";
        return false;
    }
    if (summary.journalLines != status.lines) {
        error = Utf8FromPath(journal) + " holds " + std::to_string(summary.journalLines) +
                " lines where the motion recorder wrote " + std::to_string(status.lines);
        return false;
    }
    return true;
}

}  // namespace host
