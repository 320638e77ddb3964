#include "host/session/loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/session/session.h"

namespace standin {
namespace {

template <typename T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(module) + rva);
}

const IMAGE_NT_HEADERS32* Headers(HMODULE module) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  return At<IMAGE_NT_HEADERS32>(module, dos->e_lfanew);
}

bool SameName(const char* a, const char* b) { return _stricmp(a, b) == 0; }

// The real host runs threads of its own once an XP is loaded (its windows, its timers). One
// thread started and ended here gives the XP the thread attach and detach notifications, which
// must change nothing: a registration or withdrawal there is reported as any other.
bool gThreadNotifications = false;
bool gThreadAttach = false;  // the attach notifications, which come before the thread's own code

DWORD WINAPI IdleThread(LPVOID) {
  gThreadAttach = false;  // what follows its end is the detach
  return 0;
}

void StartAndEndAThread() {
  gThreadNotifications = true;
  gThreadAttach = true;
  if (HANDLE thread = CreateThread(nullptr, 0, IdleThread, nullptr, 0, nullptr)) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  gThreadNotifications = false;
  gThreadAttach = false;
}

void CheckRegistration(Session& s, HMODULE module) {
  const host::PluginRegistration* r = s.registered;
  if (!r) {
    s.Violation("register-none", "the XP registered no record at load");
    return;
  }
  if (s.registrations != 1) s.Violation("register-twice", "the XP registered more than one record");
  auto zero = [&](std::uint32_t value, int offset) {
    if (value != 0) s.Violation("registration-reserved", "registration word +" + std::to_string(offset) + " is not 0");
  };
  zero(r->zero0.get(), 0);
  zero(r->zero12.get(), 12);
  zero(r->zero16.get(), 16);
  zero(r->zero20.get(), 20);
  for (int i = 0; i < 12; ++i) zero(r->zero36[i], 36 + i);
  zero(r->ownerWindow.get(), 48);
  for (int i = 0; i < 28; ++i) zero(r->zero52[i], 52 + i);
  if (r->magic1.get() != host::kRegistrationMagic1)
    s.Violation("registration-magic", "registration word +24 is not 0xF7B8");
  if (r->magic2.get() != host::kRegistrationMagic2)
    s.Violation("registration-magic", "registration word +32 is not 0x25B");
  if (r->moduleHandle.get() != reinterpret_cast<std::uintptr_t>(module))
    s.Violation("registration-module", "registration word +28 is not the XP's module handle");
  if (!r->commandNames.get() || !r->handlers.get()) {
    s.Violation("registration-no-table", "registration record has no name list or no handler table");
    s.registered = nullptr;
    return;
  }
  const std::vector<std::string> names = s.CommandNames();
  if (names.size() + 1 > host::kHandlerSlots)
    s.Violation("registration-too-many-names", "more names than handler slots: " + std::to_string(names.size()));
  for (std::size_t i = 0; i <= names.size() && i < host::kHandlerSlots; ++i)
    if (!r->handlers.get()[i])
      s.Violation("registration-empty-slot", "handler slot " + std::to_string(i) + " is empty");
  nlohmann::json list = nlohmann::json::array();
  std::string readable = "registered " + std::to_string(names.size()) + " commands:";
  for (const std::string& n : names) {
    list.push_back(BytesToUtf8(n));
    readable += " " + n;
  }
  // Handler addresses as offsets into the XP, slot 0 first, so tools can tell shared handlers.
  nlohmann::json handlers = nlohmann::json::array();
  for (std::size_t i = 0; i <= names.size() && i < host::kHandlerSlots; ++i)
    handlers.push_back(reinterpret_cast<std::uintptr_t>(r->handlers.get()[i]) - reinterpret_cast<std::uintptr_t>(module));
  s.transcript.Emit("registered", {{"version", kTranscriptVersion}, {"names", list}, {"handlers", handlers}}, readable);
}

}  // namespace

std::vector<std::string> HostImports(HMODULE module) {
  std::vector<std::string> names;
  const auto& dir = Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return names;
  for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); d->Name; ++d) {
    if (!SameName(At<char>(module, d->Name), "fcw32.exe")) continue;
    const DWORD thunks = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
    for (const auto* t = At<IMAGE_THUNK_DATA32>(module, thunks); t->u1.AddressOfData; ++t) {
      if (t->u1.Ordinal & IMAGE_ORDINAL_FLAG32)
        names.push_back(std::string("#").append(std::to_string(t->u1.Ordinal & 0xFFFF)));
      else
        names.emplace_back(At<IMAGE_IMPORT_BY_NAME>(module, t->u1.AddressOfData)->Name);
    }
  }
  return names;
}

std::vector<std::string> OwnExports() {
  std::vector<std::string> names;
  HMODULE self = GetModuleHandleA(nullptr);
  const auto& dir = Headers(self)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (!dir.VirtualAddress) return names;
  const auto* e = At<IMAGE_EXPORT_DIRECTORY>(self, dir.VirtualAddress);
  const auto* nameRvas = At<DWORD>(self, e->AddressOfNames);
  for (DWORD i = 0; i < e->NumberOfNames; ++i) names.emplace_back(At<char>(self, nameRvas[i]));
  return names;
}

namespace {

// The DLLs that the file at `path` imports and that cannot be found, read from its import table
// with nothing of it run.
std::vector<std::string> MissingDependencies(const std::string& path) {
  std::vector<std::string> missing;
  HMODULE image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!image) return missing;
  const auto& dir = Headers(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress)
    for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(image, dir.VirtualAddress); d->Name; ++d) {
      const char* name = At<char>(image, d->Name);
      if (SameName(name, "fcw32.exe")) continue;
      if (HMODULE found = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_AS_DATAFILE))
        FreeLibrary(found);
      else
        missing.emplace_back(name);
    }
  FreeLibrary(image);
  return missing;
}

// The size of the image `path` maps to, when its headers are those of a 32-bit Windows DLL;
// 0 otherwise. Read from the file, with nothing of it mapped.
DWORD DllImageSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS32 nt{};
  const bool read = std::fread(&dos, sizeof dos, 1, f) == 1 && dos.e_magic == IMAGE_DOS_SIGNATURE &&
                    std::fseek(f, dos.e_lfanew, SEEK_SET) == 0 && std::fread(&nt, sizeof nt, 1, f) == 1;
  std::fclose(f);
  const bool dll = read && nt.Signature == IMAGE_NT_SIGNATURE && nt.FileHeader.Machine == IMAGE_FILE_MACHINE_I386 &&
                   (nt.FileHeader.Characteristics & IMAGE_FILE_DLL) && nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  return dll ? nt.OptionalHeader.SizeOfImage : 0;
}

// Whether the process has room to map an image of `size` bytes: its address space (a block that
// large) and, under Wine, the kernel's memory mappings (a page committed inside the block splits
// it in three).
bool RoomToMap(DWORD size) {
  auto* block = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
  if (!block) return false;
  const bool room = size < 3 * 4096 || VirtualAlloc(block + 4096, 4096, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  VirtualFree(block, 0, MEM_RELEASE);
  return room;
}

// Why LoadLibrary refused `path`, in words.
std::string LoadFailure(const std::string& path, DWORD error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "there is no such file";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder, not a DLL";
  // A sound DLL that cannot be mapped for want of room is refused with whatever the loader met
  // first ("invalid parameter", "bad format"): the room is what is named.
  if (const DWORD size = DllImageSize(path); size && !RoomToMap(size))
    return "the process has no room left to map it (its address space or memory is used up; error " +
           std::to_string(error) + ")";
  switch (error) {
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_BAD_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_INVALID_EXE_SIGNATURE:
      return "it is not a 32-bit Windows DLL";
    case ERROR_MOD_NOT_FOUND: {
      const std::vector<std::string> missing = MissingDependencies(path);
      if (missing.empty()) return "a DLL it needs is missing";
      std::string names;
      for (const std::string& n : missing) names += (names.empty() ? "" : ", ") + n;
      return "a DLL it needs is missing: " + names;
    }
    case ERROR_PROC_NOT_FOUND:
      return "a DLL it needs lacks a function it imports";
    case ERROR_DLL_INIT_FAILED:
      return "its entry point refused the load (DllMain returned FALSE)";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "the file cannot be read (access denied, or held open by another program)";
    default: {
      char text[512] = "";
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     sizeof text, nullptr);
      std::string words = text;
      while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
      return (words.empty() ? "Windows error" : words) + " (error " + std::to_string(error) + ")";
    }
  }
}

}  // namespace

bool InThreadNotifications() { return gThreadNotifications; }

const char* ThreadNotification() {
  if (!gThreadNotifications) return nullptr;
  return gThreadAttach ? "a thread attach (DLL_THREAD_ATTACH of a thread the host started)"
                       : "a thread detach (DLL_THREAD_DETACH of a thread the host started)";
}

HMODULE LoadXp(Session& s, const std::string& path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    const DWORD error = GetLastError();
    s.Notice("cannot load " + path + ": " + LoadFailure(path, error));
    return nullptr;
  }
  // Under Wine an import the host does not export binds silently to a stub.
  const std::vector<std::string> exports = OwnExports();
  for (const std::string& name : HostImports(module))
    if (std::find(exports.begin(), exports.end(), name) == exports.end())
      s.Violation("import-not-exported", "the XP imports " + name + ", which fcw32.exe does not export");
  CheckRegistration(s, module);
  host::PluginRegistration* const registered = s.registered;
  StartAndEndAThread();
  if (s.registered != registered)
    s.Violation("register-on-thread-attach", "the XP withdrew its record on a thread notification");
  return module;
}

void UnloadXp(Session& s, HMODULE module) {
  host::PluginRegistration* loaded = s.registered;
  s.unregistered = nullptr;
  FreeLibrary(module);
  if (loaded && s.unregistered != loaded)
    s.Violation("unload-not-withdrawn", "unload did not withdraw the registered record");
  if (s.registered) s.Violation("unload-not-withdrawn", "the record is still registered after unload");
}

}  // namespace standin
