// The library's entry point: attach registers the command table, detach withdraws the same
// record. Nothing else happens under the loader lock.
#include <windows.h>

#include "plugin/barrier.h"
#include "plugin/commands.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // The loader never refuses the library: TRUE whatever happens.
  return xp::Contained(xp::Stopping::Silently(), TRUE, [&] {
    switch (reason) {
      case DLL_PROCESS_ATTACH:
        xp::Registration().moduleHandle.set(
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance)));
        _XPRegCmd(&xp::Registration());
        break;
      case DLL_PROCESS_DETACH:
        _XPUnregCmd(&xp::Registration());
        break;
      default:
        break;
    }
    return TRUE;
  });
}
