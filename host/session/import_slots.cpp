/*
 * Rewrites entries of a loaded module's import table in memory, so that its calls land in a
 * replacement. The _stat counter applies this to the running program: its constructor saves the
 * function it displaced, the replacement counts and passes each call on to it, and the destructor
 * puts it back. The count and the saved function are globals, because a plain C function gets no
 * object to keep them in.
 */
#include "host/session/import_slots.h"

#include <cstring>
#include <stdexcept>

#include "host/session/session.h"

namespace standin {
namespace {

// An RVA counts from the module's base: base 0x10000000 and RVA 0x2000 give 0x10002000.
template <typename T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(module) + rva);
}

}  // namespace

void* RedirectImport(HMODULE module, const char* dll, const char* name, void* replacement) {
  if (!module) return nullptr;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = At<IMAGE_NT_HEADERS32>(module, dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return nullptr;
  HMODULE exporter = GetModuleHandleA(dll);
  const FARPROC target = exporter ? GetProcAddress(exporter, name) : nullptr;
  void* previous = nullptr;
  for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(At<char>(module, d->Name), dll) != 0) continue;
    // The loader overwrites FirstThunk with addresses, so names remain only in the parallel
    // OriginalFirstThunk table, where names[i] describes slots[i]. An import by ordinal has no
    // name and is matched by address.
    const auto* names = d->OriginalFirstThunk ? At<IMAGE_THUNK_DATA32>(module, d->OriginalFirstThunk) : nullptr;
    auto* slots = const_cast<IMAGE_THUNK_DATA32*>(At<IMAGE_THUNK_DATA32>(module, d->FirstThunk));
    for (std::size_t i = 0; slots[i].u1.Function; ++i) {
      // By the name table where there is one; else by the address the loader bound.
      const bool match =
          names && !(names[i].u1.Ordinal & IMAGE_ORDINAL_FLAG32)
              ? std::strcmp(At<IMAGE_IMPORT_BY_NAME>(module, names[i].u1.AddressOfData)->Name, name) == 0
              : target && slots[i].u1.Function == reinterpret_cast<DWORD>(target);
      if (!match) continue;
      // Without this, `previous` could become the replacement itself, which would then pass calls
      // on to itself without end.
      if (slots[i].u1.Function == reinterpret_cast<DWORD>(replacement)) continue;
      // When several slots match, the first one changed supplies the result.
      if (!previous) previous = reinterpret_cast<void*>(slots[i].u1.Function);
      DWORD old;
      // Import slots may lie in read-only memory, so the write is allowed for this slot alone and
      // the old protection is put back.
      VirtualProtect(&slots[i], sizeof slots[i], PAGE_READWRITE, &old);
      slots[i].u1.Function = reinterpret_cast<DWORD>(replacement);
      VirtualProtect(&slots[i], sizeof slots[i], old, &old);
    }
  }
  return previous;
}

namespace {
using StatFn = int(__cdecl*)(const char*, void*);
StatFn gRealStat = nullptr;
std::size_t gStatCalls = 0;

int __cdecl CountingStat(const char* path, void* status) {
  ++gStatCalls;
  return gRealStat(path, status);
}
}  // namespace

StatCallCounter::StatCallCounter() {
  gStatCalls = 0;
  gRealStat = reinterpret_cast<StatFn>(
      RedirectImport(GetModuleHandleA(nullptr), "msvcrt.dll", "_stat", reinterpret_cast<void*>(&CountingStat)));
  if (!gRealStat) throw std::runtime_error("the program imports no _stat to count");
}

// The saved function must be written back before the pointer is cleared.
StatCallCounter::~StatCallCounter() {
  RedirectImport(GetModuleHandleA(nullptr), "msvcrt.dll", "_stat", reinterpret_cast<void*>(gRealStat));
  gRealStat = nullptr;
}

std::size_t StatCallCounter::Calls() const { return gStatCalls; }
void StatCallCounter::Reset() { gStatCalls = 0; }

HMODULE XpModule(const Session& session) {
  const host::PluginRegistration* r = session.registered;
  HMODULE xp = nullptr;
  if (!r || !r->handlers.get()) return nullptr;
  // Finds the module from an address inside it, here the handler table's. The reference count
  // stays unchanged, so the caller must not free the handle.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(r->handlers.get()), &xp))
    return nullptr;
  return xp;
}

}  // namespace standin
