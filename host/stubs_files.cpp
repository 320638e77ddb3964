// Drawing file functions whose stand-in is not built yet: each reports that it was called.
#include "host/session.h"

namespace {
std::uint32_t Missing(const char* name) {
  standin::Session::Get().HostCall(name);
  standin::Session::Get().Violation(std::string(name) + " is not implemented by this stand-in yet");
  return 0;
}
}  // namespace

extern "C" {
host::ListHandle XP_HOSTCALL DLLoad(const char*, std::uint32_t) { return Missing("DLLoad"); }
std::uint32_t XP_HOSTCALL DLSave(host::ListHandle, const char*) { return Missing("DLSave"); }
std::uint32_t XP_HOSTCALL DLDestroy(host::ListHandle) { return Missing("DLDestroy"); }
std::int32_t XP_HOSTCALL _GetLayerNr(const char*) { return Missing("_GetLayerNr"); }
}
