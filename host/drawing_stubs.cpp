// Host functions whose stand-in is not built yet: each reports that it was called.
#include "host/session.h"

using standin::Session;

namespace {
// Each exported function below passes its own name to Missing, which notes the host call and then
// a violation in the Session and returns 0. The arguments are not looked at, and the calling
// command carries on with a zero or null result.
std::uint32_t Missing(const char* name) {
  Session::Get().HostCall(name);
  Session::Get().Violation(std::string(name) + " is not implemented by this stand-in yet");
  return 0;
}
}  // namespace

extern "C" {
// The callback is not called, so a caller meets no entity and gets 0 back.
std::uint32_t XP_HOSTCALL DLScan(host::ListHandle, host::ScanCallback, std::uint32_t, void*, std::uint32_t) { return Missing("DLScan"); }
host::ListHandle XP_HOSTCALL DLGetSubList(void*) { return Missing("DLGetSubList"); }
std::uint32_t XP_HOSTCALL DLErase(void*) { return Missing("DLErase"); }
std::uint32_t XP_HOSTCALL _GetCStuff(void*) { return Missing("_GetCStuff"); }
std::uint32_t XP_HOSTCALL DLApnd(host::ListHandle, void*) { return Missing("DLApnd"); }
// The integer from Missing does not convert to a pointer, so the call stands alone and null is
// returned by hand.
void* XP_HOSTCALL DLGetIBAdr(host::ListHandle, std::uint32_t) { Missing("DLGetIBAdr"); return nullptr; }
host::ListHandle XP_HOSTCALL DLLoad(const char*, std::uint32_t) { return Missing("DLLoad"); }
std::uint32_t XP_HOSTCALL DLSave(host::ListHandle, const char*) { return Missing("DLSave"); }
std::uint32_t XP_HOSTCALL DLDestroy(host::ListHandle) { return Missing("DLDestroy"); }
std::int32_t XP_HOSTCALL _GetLayerNr(const char*) { return Missing("_GetLayerNr"); }
std::uint32_t XP_HOSTCALL MarkUndoAdd() { return Missing("MarkUndoAdd"); }
std::uint32_t XP_HOSTCALL _CTMI2() { return Missing("_CTMI2"); }
std::uint32_t XP_HOSTCALL _CTMS2(float, float) { return Missing("_CTMS2"); }
std::uint32_t XP_HOSTCALL _ETran(void*) { return Missing("_ETran"); }
}
