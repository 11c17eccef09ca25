// Compiled into every test executable: marks the process as a test run
// before main, so code that must leave the user's settings alone (the tool
// defaults of the editing session) knows it, also when a suite is started by
// hand rather than by CTest.
#include <cstdlib>

namespace {
const bool markedAsTestRun = [] { return setenv("LV_TESTING", "1", 0) == 0; }();
} // namespace
