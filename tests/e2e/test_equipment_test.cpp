// The test equipment itself: a session that does not end is ended at its time limit and
// reported with what it printed, instead of holding the test until CTest's own limit; and a test
// without the `gui` label draws nothing on the shared display.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "display_use.h"
#include "e2e/session.h"

namespace {

// Run only as the child of the test below: it prints a line and then never ends by itself.
TEST(SessionLimit, DISABLED_ChildThatPrintsAndHangs) {
  std::printf("the child started\n");
  std::fflush(stdout);
  Sleep(INFINITE);
}

TEST(SessionLimit, AProcessPastItsLimitIsEndedAndReportedWithItsOutput) {
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  const std::string command = std::string("\"") + self +
                              "\" --gtest_also_run_disabled_tests --gtest_filter=SessionLimit.DISABLED_ChildThatPrintsAndHangs";
  e2e::ProcessResult run;
  const ULONGLONG start = GetTickCount64();
  EXPECT_NONFATAL_FAILURE(run = e2e::RunProcess(command, false, 3000), "ran past its limit of 3 s");
  EXPECT_TRUE(run.timedOut);
  EXPECT_NE(run.output.find("the child started"), std::string::npos) << run.output;
  EXPECT_LT(GetTickCount64() - start, 60000u);
}

// Under CTest a test without the display lock runs without a display, so the host it starts has
// no main window (the dialog tests, which have the lock, check that theirs has one).
TEST(DisplayUse, AHostStartedByATestWithoutTheDisplayLockDrawsNoWindow) {
  if (!display_use::Unlabelled()) GTEST_SKIP() << "run by CTest without the gui label only";
  EXPECT_FALSE(display_use::Present());
  const e2e::Session s = e2e::RunHost("SYMCOUNT\n");
  EXPECT_EQ(s.exitCode, 0) << s.output;
  EXPECT_NE(s.output.find("no display: the host has no main window"), std::string::npos) << s.output;
}

}  // namespace
