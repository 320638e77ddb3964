// The shared X display. Tests that use it (dialogs) carry the `gui` label, which takes CTest's
// `display` lock; every other test runs with DISPLAY unset and XPTOOLS_DISPLAY=none, so nothing
// it starts draws a window there (tests/CMakeLists.txt, tests/e2e/CMakeLists.txt).
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace display_use {

// CTest runs this test without the display lock.
inline bool Unlabelled() {
  const char* lock = std::getenv("XPTOOLS_DISPLAY");
  return lock && std::strcmp(lock, "none") == 0;
}

inline bool Present() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

inline constexpr char kUnlabelled[] =
    "this test uses the display, but CTest runs it without the display lock: give it the gui label "
    "(the GUI filters in tests/CMakeLists.txt and tests/e2e/CMakeLists.txt)";

}  // namespace display_use

// For a test (or its SetUp) that uses the display: it fails when CTest runs it without the lock.
#define XPTOOLS_NEEDS_DISPLAY_LOCK() \
  if (display_use::Unlabelled()) GTEST_FAIL() << display_use::kUnlabelled

// The same, and outside CTest the test is skipped (saying why) when there is no display.
#define XPTOOLS_NEEDS_DISPLAY(what)                                                             \
  XPTOOLS_NEEDS_DISPLAY_LOCK();                                                                 \
  if (!display_use::Present())                                                                  \
  GTEST_SKIP() << "no X display (DISPLAY is unset): " << what << " needs one; run the tests under xvfb-run"
