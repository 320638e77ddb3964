// CrashXP.dll: commands that end the host's run the hard ways, so that the validator's tests can
// see each told apart: abort(), a C++ exception escaping a callback (which the C++ runtime ends
// with abort(), through the host's frames), and a write through a null pointer; and SLOW, which
// ends well, but only after a second and a half. BadXP.dll's command table is full.
#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "plugin/host_api.h"
#include "tests/bad_xp/registration.h"

namespace {

volatile int* volatile gNowhere = nullptr;

std::uint32_t XP_HOSTCALL Info() { return 0; }

std::uint32_t XP_HOSTCALL Abort() { std::abort(); }

std::uint32_t XP_HOSTCALL Throwing(std::uint32_t, void*, void*, std::uint32_t) {
  throw std::runtime_error("a record the callback did not expect");
}

std::uint32_t XP_HOSTCALL Throw() {
  DLScan(0, Throwing, 0, nullptr, 0);
  CmdEnd();
  return 0;
}

__attribute__((noinline)) void WriteNowhere() { *gNowhere = 1; }

std::uint32_t XP_HOSTCALL NullWrite() {
  WriteNowhere();
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL Slow() {
  Sleep(1500);
  CmdEnd();
  return 0;
}

const char kNames[] = "ABORT\0THROW\0NULLWRITE\0SLOW\0";
const host::CommandHandler kHandlers[host::kHandlerSlots] = {Info, Abort, Throw, NullWrite, Slow};

host::PluginRegistration gRegistration = test_xp::Registration(kNames, kHandlers);

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    test_xp::SetModule(gRegistration, instance);
    _XPRegCmd(&gRegistration);
  } else if (reason == DLL_PROCESS_DETACH) {
    _XPUnregCmd(&gRegistration);
  }
  return TRUE;
}
