// The body of a test run in a child process of the test executable, for the tests that need the
// good stand-in library where the system's search for its bare file name finds it: that search
// path is fixed when a process starts (LD_LIBRARY_PATH on Linux), so the test starts a process
// with it, whichever way the test itself was started (CTest, an IDE, --gtest_filter); and for a
// test whose threads hold files open until its process ends. The child's temporary folder is a
// scratch folder of the test's own process, removed with all the child left once it has ended.
#pragma once

namespace fake {

// True in the child, which has build/standin/good/ first on its library search path and runs
// only the current test: the caller runs the test's body. False in the test's own process once
// the child has run that body; a child that failed is a failure of the current test.
//
//   TEST(ComponentOnSearchPath, Something) {
//       if (!fake::RunsHereOnSearchPath()) return;
//       ...
bool RunsHereOnSearchPath();

// The same without the stand-in: for a test that leaves a thread running with a file open in
// its scratch folder, which Windows does not remove before the process has ended.
bool RunsHereInAChild();

}  // namespace fake
