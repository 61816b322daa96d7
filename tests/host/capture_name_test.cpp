// Which of several captures in a folder the latest start-up wrote.
#include "tools/host/capture_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

TEST(CaptureName, LatestStartUpIsTheLatestTimeAndThenTheHighestCounter) {
    struct Case {
        std::vector<const char*> names;
        const char* latest;
    };
    const Case cases[] = {
        {{"orrindale-capture-20261223-134512.csv"}, "orrindale-capture-20261223-134512.csv"},
        // The same second: the counter, which sorts before the plain name as text.
        {{"orrindale-capture-20261223-134512.csv", "orrindale-capture-20261223-134512-2.csv"},
         "orrindale-capture-20261223-134512-2.csv"},
        {{"orrindale-capture-20261223-134512-10.csv", "orrindale-capture-20261223-134512-9.csv",
          "orrindale-capture-20261223-134512.csv"},
         "orrindale-capture-20261223-134512-10.csv"},
        // A later second wins over any counter of an earlier one.
        {{"orrindale-capture-20261223-134512-3.csv", "orrindale-capture-20261223-134513.csv"},
         "orrindale-capture-20261223-134513.csv"},
        {{"orrindale-capture-20261224-000000.csv", "orrindale-capture-20261223-235959-2.csv"},
         "orrindale-capture-20261224-000000.csv"},
    };
    for (const Case& c : cases) {
        std::vector<std::filesystem::path> files;
        for (const char* name : c.names) files.emplace_back(std::filesystem::path("captures") / name);
        EXPECT_EQ(host::LatestStartUp(files).filename().string(), c.latest) << c.names.size();
    }
}

}  // namespace
