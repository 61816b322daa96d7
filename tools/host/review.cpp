#include "tools/host/review.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "tools/host/os.h"
#include "tools/host/replay.h"
#include "tools/host/scenario.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {

bool ReviewRun(const Scenario& scenario, std::size_t played, const std::filesystem::path& telemetry,
               RecordTally* tally, CaptureReplay& replay, std::string& error) {
    using recording::kFirstRecordColumn;
    std::ifstream records;
    if (!telemetry.empty()) {
        records.open(telemetry, std::ios::binary);
        std::string header;
        if (!std::getline(records, header) || header != RecorderHeader()) {
            error = telemetry.string() + " does not start with the recorder's header";
            return false;
        }
    }
    Scenario::Reader reader = scenario.Read();
    // The frame read last and the one before it, by the parity of their numbers.
    Frame rows[2];
    std::size_t read = 0;
    // The records of the frame read last, from "state" on, while they are being read.
    std::vector<RecordValues> sent;
    const bool wantsRecords = replay.WantsRecords();
    const auto done = [&] {
        if (read == 0 || read > played) return;
        replay.Played(rows[(read - 1) % 2], reader.Clock(), sent);
        sent.clear();
    };
    // Reads on up to frame k, handing over each played frame that has had all its records.
    const auto reach = [&](std::size_t k) {
        while (read <= k) {
            done();
            if (!reader.Next(rows[read % 2])) return false;
            ++read;
        }
        return true;
    };
    std::string line;
    std::size_t number = 1;  // the header's
    while (records.is_open() && std::getline(records, line)) {
        ++number;
        const std::vector<std::string> row = recording::SplitRow(line);
        const Frame* frame = nullptr;
        const Frame* before = nullptr;
        // A record sent outside a frame has no frame's answers; the recorder writes the frames'
        // records in their order.
        if (row.size() == recording::kColumnCount && !row[0].empty()) {
            const std::size_t k = std::strtoull(row[0].c_str(), nullptr, 10);
            if (k + 1 >= read && k < scenario.Frames() && reach(k)) {
                frame = &rows[k % 2];
                before = k == 0 ? nullptr : &rows[(k - 1) % 2];
                if (wantsRecords && k < played) {
                    RecordValues& values = sent.emplace_back();
                    for (std::size_t i = 0; i < values.size(); ++i) {
                        if (ReadRecordValue(i, row[kFirstRecordColumn + i], values[i])) continue;
                        error = telemetry.string() + ":" + std::to_string(number) + ": " +
                                recording::kColumns[kFirstRecordColumn + i] + ": '" +
                                row[kFirstRecordColumn + i] + "' is not " + RecordValueKind(i);
                        return false;
                    }
                }
            }
        }
        if (tally != nullptr) tally->Add(row, frame, before);
    }
    if (played != 0) reach(played - 1);
    done();
    return true;
}

bool CheckRecorderWrites(const Summary& summary, const std::filesystem::path& telemetry,
                         const std::filesystem::path& journal, std::string& error) {
    const std::string text = GetEnvironment(recording::kStatusVariable);
    recording::RecorderStatus status;
    if (!recording::ReadStatus(text, status)) {
        if (summary.rows == 0) return true;  // the plug-in never loaded it
        error = telemetry.u8string() + " holds " + std::to_string(summary.rows) +
                " rows, but the motion recorder says nothing of them";
        return false;
    }
    if (!status.error.empty()) {
        error = "the motion recorder could not write all it was sent, in " +
                telemetry.parent_path().u8string() + ": " + status.error;
        return false;
    }
    if (!status.unloaded) {
        error = "the motion library was still loaded after the plug-in's shutdown, so the "
                "recorder's files cannot be known to be whole";
        return false;
    }
    if (summary.rows != status.records || status.rows != status.records) {
        error = telemetry.u8string() + " holds " + std::to_string(summary.rows) + " rows of the " +
                std::to_string(status.records) + " records the plug-in sent (the recorder wrote " +
                std::to_string(status.rows) + ")";
        return false;
    }
    if (summary.journalLines != status.lines) {
        error = journal.u8string() + " holds " + std::to_string(summary.journalLines) +
                " lines where the motion recorder wrote " + std::to_string(status.lines);
        return false;
    }
    return true;
}

}  // namespace host
