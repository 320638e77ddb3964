/*
 * Runs the host on a script of just COMMANDS and expects exit status 0.
 */
#include <gtest/gtest.h>

#include "e2e/session.h"

namespace {
TEST(Foundation, LoadsAndLists) {
  auto s = e2e::RunHost("COMMANDS\n");
  EXPECT_EQ(s.exitCode, 0) << s.output;
}
}  // namespace
