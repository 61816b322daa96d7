// The environment the recorder reads its frame from, set anew for every frame of a drive: each
// value read back is the one set last, however long it is.
#include "tools/host/os.h"

#include <gtest/gtest.h>

#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

TEST(Environment, AVariableSetAgainAndAgainReadsItsLastValue) {
    constexpr const char* kName = "ORRINDALE_HOST_TEST_AT";
    const std::string values[] = {"frame 1 0.016667", "ShutdownComponent", "x",
                                  std::string(5000, 'y') + " longer than any before", "",
                                  "frame 2 0.033333"};
    for (const std::string& value : values) {
        host::SetEnvironment(kName, value);
        EXPECT_EQ(host::GetEnvironment(kName), value);
    }
    // A frame's worth of a long drive, in the memory of one value: glibc's setenv keeps every
    // text it was ever given, some 2 MB here.
#if defined(__GLIBC__)
    const std::size_t before = mallinfo2().uordblks;
#endif
    for (int k = 0; k < 100000; ++k) host::SetEnvironment(kName, "frame " + std::to_string(k));
    EXPECT_EQ(host::GetEnvironment(kName), "frame 99999");
#if defined(__GLIBC__)
    EXPECT_LT(mallinfo2().uordblks, before + 65536);
#endif
    host::SetEnvironment("ORRINDALE_HOST_TEST_OTHER", "other");
    EXPECT_EQ(host::GetEnvironment(kName), "frame 99999");
    EXPECT_EQ(host::GetEnvironment("ORRINDALE_HOST_TEST_OTHER"), "other");
}

}  // namespace
