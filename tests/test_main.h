// The main of the test programs (test_main.cpp).
#pragma once

namespace test_main {

// Threads of this process that have finished starting and not yet ended, the main thread aside.
int ThreadsStarted();
// This process's threads as the system lists them, the main thread included.
int ThreadsListed();

}  // namespace test_main
