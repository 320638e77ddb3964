// Faults and debugger output of the XP. A read or write past a record's end, or of an erased
// record, lands on an inaccessible page: it is reported as a violation naming what was hit, and
// the run ends there, since the XP cannot go on after it. OutputDebugStringA texts become
// `debug` events.
#include <windows.h>

#include <cstdio>

#include "host/drawings/drawing_store.h"
#include "host/session/registry.h"
#include "host/session/session.h"

namespace standin {
namespace {

constexpr DWORD kDebugPrint = 0x40010006;  // DBG_PRINTEXCEPTION_C

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* e = info->ExceptionRecord;
  Session& s = Session::Get();
  if (e->ExceptionCode == kDebugPrint && e->NumberParameters >= 2) {
    const auto length = static_cast<std::size_t>(e->ExceptionInformation[0]);
    const char* text = reinterpret_cast<const char*>(e->ExceptionInformation[1]);
    std::string t(text, length ? length - 1 : 0);
    s.transcript.Emit("debug", {{"text", BytesToUtf8(t)}}, "[debug] " + t);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (e->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && e->NumberParameters >= 2) {
    const void* address = reinterpret_cast<const void*>(e->ExceptionInformation[1]);
    const char* access = e->ExceptionInformation[0] == 1 ? "write" : "read";
    std::string where = DrawingStore::Get().Describe(address);
    char at[32];
    std::snprintf(at, sizeof at, "%p", address);
    s.Violation(std::string(access) + " at " + at + (where.empty() ? " (not host memory)" : ": " + where) +
                (s.command ? " during " + s.command->name : ""));
    s.transcript.Emit("crash", {{"what", std::string("access violation, ") + access}}, "!! the XP faulted; the run ends");
    std::fflush(stdout);
    ExitProcess(3);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

Registrar gInstall(std::function<void()>([] { AddVectoredExceptionHandler(1, OnException); }));

}  // namespace
}  // namespace standin
