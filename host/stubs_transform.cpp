// Undo and transformation functions whose stand-in is not built yet: each reports its call.
#include "host/session.h"

namespace {
std::uint32_t Missing(const char* name) {
  standin::Session::Get().HostCall(name);
  standin::Session::Get().Violation(std::string(name) + " is not implemented by this stand-in yet");
  return 0;
}
}  // namespace

extern "C" {
std::uint32_t XP_HOSTCALL MarkUndoAdd() { return Missing("MarkUndoAdd"); }
std::uint32_t XP_HOSTCALL _CTMI2() { return Missing("_CTMI2"); }
std::uint32_t XP_HOSTCALL _CTMS2(float, float) { return Missing("_CTMS2"); }
std::uint32_t XP_HOSTCALL _ETran(void*) { return Missing("_ETran"); }
}
