// The Linux programs the stand-in and the tests start from inside Wine (links, removals): they
// must leave every handle of this process as it was.
#include <gtest/gtest.h>

#include "host/session/wine_files.h"
#include "temp_folder.h"

namespace {

// Wine hands back a Linux program's PROCESS_INFORMATION holding whatever lay on the stack where
// its own frame was. Filling that stack with a handle of ours makes the stale value that handle,
// as the test program's standard output once was.
__attribute__((noinline)) void FillStackWith(HANDLE h) {
  volatile HANDLE area[16384];
  for (auto& slot : area) slot = h;
}

bool StillWrites(HANDLE h) {
  DWORD written = 0;
  return WriteFile(h, "x", 1, &written, nullptr) && written == 1;
}

TEST(WineFiles, StartingALinuxProgramClosesNoHandleOfThisProcess) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  TempFolder folder;
  const std::string made = folder.Path("made");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FillStackWith(writeEnd);
    ASSERT_TRUE(standin::wine::RunUnix("/bin/mkdir -p \"" + standin::wine::UnixPath(made) + "\"",
                                       [&] { return standin::wine::Exists(made); }));
    EXPECT_TRUE(StillWrites(writeEnd)) << "error " << GetLastError();
    RemoveDirectoryA(made.c_str());
  }
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(GetStdHandle(STD_OUTPUT_HANDLE), &flags)) << "standard output was closed";
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

TEST(WineFiles, AWindowsProgramsHandlesAreClosedAndNothingElse) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  // What Wine leaves for a Linux program: no process handle, a stale thread handle.
  PROCESS_INFORMATION stale{nullptr, writeEnd, 1234, 5678};
  standin::wine::CloseGivenHandles(stale);
  EXPECT_TRUE(StillWrites(writeEnd));

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  char line[] = "cmd /c exit 0";
  ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, 30000);
  standin::wine::CloseGivenHandles(pi);
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(pi.hProcess, &flags)) << "the process handle stays open";
  EXPECT_FALSE(GetHandleInformation(pi.hThread, &flags)) << "the thread handle stays open";
  EXPECT_TRUE(StillWrites(writeEnd));
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

}  // namespace
