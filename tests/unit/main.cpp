// The unit tests' main: GoogleTest's, plus a return to the state at load after every test, so
// that the binary passes however it is run (CTest runs each test in a process of its own; an IDE
// or --gtest_filter runs many in one). The product never calls the reset itself.
#include <gtest/gtest.h>

#include "component/component.h"

namespace {

// After a test rather than before, so that each process's first test still meets the
// process-wide objects before their first use.
class StateAtLoad : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { orrindale::ReturnToStateAtLoad(); }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new StateAtLoad);
    return RUN_ALL_TESTS();
}
