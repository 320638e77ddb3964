// Faults and debugger output of the XP. A read or write past a record's end, or of an erased
// record, lands on an inaccessible page: it is reported as a violation naming what was hit, and
// the run ends there, since the XP cannot go on after it; so does any other exception nothing
// handled. The `crash` event names the exception, where it happened (MODULE+0xOFFSET) and the
// XP's return addresses on the stack. abort() ends the run with a status of its own.
// OutputDebugStringA texts become `debug` events.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"
#include "host/session/import_slots.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

constexpr DWORD kDebugPrint = 0x40010006;  // DBG_PRINTEXCEPTION_C
constexpr int kAbortStatus = 6;

std::string Hex(std::uintptr_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

// `address` as MODULE+0xOFFSET, by the module it lies in; its bare number when none.
std::string CodeAddress(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return Hex(reinterpret_cast<std::uintptr_t>(address));
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  std::string name(path, n);
  name = name.substr(name.find_last_of("\\/") + 1);
  return name + "+" + Hex(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module));
}

bool InXp(const Session& s, std::uintptr_t address) {
  const HMODULE xp = XpModule(s);
  if (!xp) return false;
  const auto base = reinterpret_cast<std::uintptr_t>(xp);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(xp);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  return address >= base + nt->OptionalHeader.BaseOfCode &&
         address < base + nt->OptionalHeader.BaseOfCode + nt->OptionalHeader.SizeOfCode;
}

// The return addresses into the XP's code that lie on the stack above `esp`, innermost first: the
// words that point into its code right after a call instruction (E8 rel32, or FF /2).
std::vector<std::string> XpReturnAddresses(const Session& s, std::uintptr_t esp) {
  std::vector<std::string> found;
  // The stack's committed part above esp ends at its top.
  MEMORY_BASIC_INFORMATION region{};
  if (!VirtualQuery(reinterpret_cast<const void*>(esp), &region, sizeof region)) return found;
  const auto top = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
  for (std::uintptr_t at = esp & ~std::uintptr_t{3}; at + 4 <= top && found.size() < 8; at += 4) {
    const std::uintptr_t word = *reinterpret_cast<const std::uintptr_t*>(at);
    if (!InXp(s, word) || !InXp(s, word - 6)) continue;
    const auto* code = reinterpret_cast<const unsigned char*>(word);
    const bool call = code[-5] == 0xE8 || (code[-2] == 0xFF && (code[-1] & 0x38) == 0x10) ||
                      (code[-3] == 0xFF && (code[-2] & 0x38) == 0x10) || (code[-6] == 0xFF && (code[-5] & 0x38) == 0x10);
    if (call) found.push_back(CodeAddress(code));
  }
  return found;
}

// The `crash` event of an exception that ends the run: its code, where it happened and the XP's
// return addresses on the stack.
void CrashEvent(Session& s, rules::RuleId rule, const std::string& what, const EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* e = info->ExceptionRecord;
  const std::string where = CodeAddress(e->ExceptionAddress);
  const std::vector<std::string> stack = XpReturnAddresses(s, info->ContextRecord->Esp);
  std::string line = "!! the XP faulted (exception " + Hex(e->ExceptionCode) + " at " + where;
  for (const std::string& s : stack) line += (s == stack.front() ? ", called from " : " < ") + s;
  s.transcript.Emit("crash",
                    {{"what", what},
                     {"rule", std::string(rule.id())},
                     {"code", Hex(e->ExceptionCode)},
                     {"address", BytesToUtf8(where)},
                     {"stack", stack}},
                    line + "); the run ends");
  std::fflush(stdout);
}

// Any other exception that nothing handled: the run ends as for a fault.
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info) {
  Session& s = Host::Get().session;  // entry point: the unhandled-exception filter
  CrashEvent(s, "exception-unhandled", "exception " + Hex(info->ExceptionRecord->ExceptionCode), info);
  ExitProcess(3);
}

// abort(), the XP's own or the C++ runtime's for an exception that nothing caught: told apart
// from a fault by its status.
void OnAbort(int) {
  Session& s = Host::Get().session;  // entry point: the SIGABRT handler
  s.transcript.Emit("crash", {{"what", "abort"}, {"rule", "abort-called"}},
                    "!! abort() was called" + (s.command ? " during " + s.command->name : std::string()) +
                        " (an uncaught C++ exception ends so too); the run ends");
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(kAbortStatus);
}

// The rule an access broke, by where it lies: a read or write on a guard page beside a record,
// an erased record, or memory that is not the host's.
rules::RuleId FaultRule(DrawingStore::Side side, bool write) {
  switch (side) {
    case DrawingStore::Side::Past:
      return write ? rules::RuleId("write-past-record") : rules::RuleId("read-past-record");
    case DrawingStore::Side::Before:
      return write ? rules::RuleId("write-before-record") : rules::RuleId("read-before-record");
    case DrawingStore::Side::Erased:
      return "access-erased-record";
    case DrawingStore::Side::None:
      break;
  }
  return "access-violation";
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* e = info->ExceptionRecord;
  Host& host = Host::Get();  // entry point: the vectored exception handler
  Session& s = host.session;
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
    DrawingStore::Side side = DrawingStore::Side::None;
    std::string where = host.store.Describe(address, &side);
    char at[32];
    std::snprintf(at, sizeof at, "%p", address);
    s.Violation(FaultRule(side, e->ExceptionInformation[0] == 1),
                std::string(access) + " at " + at + (where.empty() ? " (not host memory)" : ": " + where) +
                    (s.command ? " during " + s.command->name : ""));
    CrashEvent(s, "access-violation", std::string("access violation, ") + access, info);
    ExitProcess(3);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// The handlers are installed when the parts are made: in fcw32.exe that is before any option is
// applied and before the XP is loaded, so that a fault in its DllMain is reported as well.
class FaultsPart final : public Part {
 public:
  FaultsPart() {
    AddVectoredExceptionHandler(1, OnException);
    SetUnhandledExceptionFilter(OnUnhandled);
    std::signal(SIGABRT, OnAbort);
  }
};

}  // namespace

std::unique_ptr<Part> NewFaultsPart(Host&) { return std::make_unique<FaultsPart>(); }
}  // namespace standin
