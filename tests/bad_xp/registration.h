// The registration record of a test XP: its names and handlers, the fixed words, the module.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin/host_api.h"

namespace test_xp {

inline host::PluginRegistration Registration(const char* names, const host::CommandHandler (&handlers)[host::kHandlerSlots]) {
  host::PluginRegistration r{};
  r.commandNames.set(names);
  r.handlers.set(handlers);
  r.magic1.set(host::kRegistrationMagic1);
  r.magic2.set(host::kRegistrationMagic2);
  return r;
}

inline void SetModule(host::PluginRegistration& r, HINSTANCE instance) {
  r.moduleHandle.set(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance)));
}

}  // namespace test_xp
