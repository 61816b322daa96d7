// The names the plug-in gives its captures: orrindale-capture-YYYYMMDD-HHMMSS.csv from the local
// time of its start-up, with -2, -3 ... after the time when that name is taken.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/os.h"

namespace host {

constexpr const char* kCapturePrefix = "orrindale-capture-";

// A capture's place in the order of start-ups: its date and time, then its counter (1 without
// one). Names sort otherwise: "-2.csv" comes before ".csv".
inline std::pair<std::string, unsigned long> StartUpOrder(const std::filesystem::path& file) {
    const std::string stem = Utf8FromPath(file.stem());
    const std::size_t stamped = std::string(kCapturePrefix).size() + sizeof "YYYYMMDD-HHMMSS" - 1;
    if (stem.size() > stamped + 1 && stem[stamped] == '-') {
        const std::string counter = stem.substr(stamped + 1);
        if (counter.size() < 10 && counter.find_first_not_of("0123456789") == std::string::npos) {
            return {stem.substr(0, stamped), std::stoul(counter)};
        }
    }
    return {stem, 1};
}

// The capture of the latest start-up among files, which must not be empty.
inline std::filesystem::path LatestStartUp(const std::vector<std::filesystem::path>& files) {
    return *std::max_element(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return StartUpOrder(a) < StartUpOrder(b);
    });
}

}  // namespace host
