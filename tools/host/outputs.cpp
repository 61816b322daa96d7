#include "tools/host/outputs.h"

namespace host {
namespace {
const char* const kFiles[] = {kHostLogFile, kTelemetryFile, kJournalFile, kSummaryFile};
}

RunOutputs::~RunOutputs() {
    if (!committed_) Discard();
}

bool RunOutputs::Prepare(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        error = "cannot create " + dir_.string() + ": " + ec.message();
        return false;
    }
    dir_ = std::filesystem::absolute(dir_, ec);
    for (const char* name : kFiles) {
        std::filesystem::remove(Final(name), ec);
        std::filesystem::remove(Part(name), ec);
    }
    return true;
}

std::filesystem::path RunOutputs::Part(const char* name) const {
    return dir_ / (std::string(name) + ".part");
}

bool RunOutputs::Commit(std::string& error) {
    for (const char* name : kFiles) {
        std::error_code ec;
        if (!std::filesystem::exists(Part(name), ec)) continue;
        std::filesystem::rename(Part(name), Final(name), ec);
        if (ec) {
            error = "cannot rename " + Part(name).string() + ": " + ec.message();
            // Half a set of results is no result.
            for (const char* done : kFiles) std::filesystem::remove(Final(done), ec);
            return false;
        }
    }
    committed_ = true;
    return true;
}

void RunOutputs::Discard() {
    std::error_code ec;
    for (const char* name : kFiles) std::filesystem::remove(Part(name), ec);
}

}  // namespace host
