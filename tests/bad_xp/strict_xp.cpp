// StrictXP.dll: faults that only the validator's strict mode sees. Its unnamed slot 0 calls
// CmdEnd, which the host never runs in a default validation; WRITEUP writes a file three folders
// above the run's folder (the validator starts each run there), out of every folder tree the
// validator compares; TIDY keeps every contract, and reads a file outside the tree.
#include <windows.h>

#include <cstdio>

#include "plugin/host_api.h"
#include "tests/bad_xp/registration.h"

namespace {

std::uint32_t XP_HOSTCALL Info() {
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL WriteUp() {
  // The name is the test's, so that it finds and removes the file.
  char name[MAX_PATH] = "strict-xp-up.txt";
  GetEnvironmentVariableA("STRICT_XP_UP_NAME", name, sizeof name);
  char path[MAX_PATH + 16];
  std::snprintf(path, sizeof path, "..\\..\\..\\%s", name);
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fputs("written three folders up", f);
    std::fclose(f);
  }
  CmdEnd();
  return 0;
}

HMODULE gModule = nullptr;

// Reads its own DLL, which lies outside the run's tree: reading is no write.
std::uint32_t XP_HOSTCALL Tidy() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(gModule, self, MAX_PATH);
  if (std::FILE* f = std::fopen(self, "rb")) {
    std::fgetc(f);
    std::fclose(f);
  }
  const HANDLE h = CreateFileA(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CmdEnd();
  return 0;
}

const char kNames[] = "WRITEUP\0TIDY\0";
const host::CommandHandler kHandlers[host::kHandlerSlots] = {Info, WriteUp, Tidy};

host::PluginRegistration gRegistration = test_xp::Registration(kNames, kHandlers);

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gModule = instance;
    test_xp::SetModule(gRegistration, instance);
    _XPRegCmd(&gRegistration);
  } else if (reason == DLL_PROCESS_DETACH) {
    _XPUnregCmd(&gRegistration);
  }
  return TRUE;
}
