// The main of the test programs. On Windows GoogleTest starts a thread of its own the first time a
// thread leaves a trace or a failure, to watch for that thread's end, and never waits for it. A
// test of a millisecond can end the process while that thread is still starting, and Wine's
// process exit then faults now and then, after "[  PASSED  ]". So the watcher of the main thread
// is started here before the first test, and the program neither runs a test nor exits while a
// thread of its own is still starting.
#include "test_main.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

std::atomic<int> gStarted{0};

// Called in each new thread once Wine has started it (the loader's thread attach), and in each
// thread that ends.
void NTAPI OnThread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) ++gStarted;
  if (reason == DLL_THREAD_DETACH) --gStarted;
}

// Waits until every thread the system lists for this process has started.
bool Settle() {
  for (int i = 0; i < 30000; ++i) {
    const int listed = test_main::ThreadsListed();
    if (listed >= 0 && listed <= 1 + gStarted) return true;
    Sleep(1);
  }
  return false;
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK kXptoolsOnThread = OnThread;

namespace test_main {

int ThreadsStarted() { return gStarted; }

int ThreadsListed() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int n = 0;
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  for (BOOL more = Thread32First(snapshot, &t); more; more = Thread32Next(snapshot, &t))
    if (t.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snapshot);
  return n;
}

}  // namespace test_main

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  {
    SCOPED_TRACE("the test program starts");  // GoogleTest's watcher of the main thread
  }
  if (!Settle()) std::fprintf(stderr, "test program: a thread of its own has not started after 30 s\n");
  const int result = RUN_ALL_TESTS();
  if (!Settle()) std::fprintf(stderr, "test program: a thread of its own has not started after 30 s\n");
  return result;
}
