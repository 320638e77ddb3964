// The test programs themselves: a thread still starting as the process ends makes Wine's process
// exit fault now and then (after "[  PASSED  ]"), so none is left starting (tests/test_main.cpp).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "test_main.h"

namespace {

// GoogleTest's own thread, which watches the main thread once that leaves a trace or a failure,
// is there and running before any test begins.
TEST(TestProgram, AThreadOfItsOwnHasStartedBeforeATestLeavesATrace) {
  {
    SCOPED_TRACE("a trace");
    EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "a failure", "a failure");
  }
  EXPECT_EQ(test_main::ThreadsListed(), 1 + test_main::ThreadsStarted());
}

}  // namespace
