#include "host/checks/batch_checks.h"

#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"
#include "host/session/import_slots.h"
#include "host/session/parts.h"
#include "host/session/session.h"
#include "host/session/wine_files.h"
#include "host/windows/folder_browser.h"

namespace standin {
namespace {

// A digest of every byte of the open drawing that the XP can reach, with the shape of its
// lists: enough to tell that a batch changed it, without a copy of a drawing that may hold
// millions of records.
class Digest {
 public:
  void Add(const unsigned char* p, std::size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      Mix(w);
    }
    std::uint64_t last = 0;
    std::memcpy(&last, p, n);
    Mix(last ^ (static_cast<std::uint64_t>(n) << 56));
  }
  void Add(std::uint64_t word) { Mix(word); }
  std::uint64_t value() const { return h_; }

 private:
  void Mix(std::uint64_t w) {
    h_ ^= w + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
    h_ *= 0xFF51AFD7ED558CCDull;
    h_ ^= h_ >> 33;
  }
  std::uint64_t h_ = 0xCBF29CE484222325ull;
};

void AddList(DrawingStore& store, host::ListHandle list, Digest& d) {
  for (Record* r : store.Entities(list)) {
    d.Add(r->size());
    d.Add(r->data(), r->size());
    if (r->subList) {
      d.Add('{');
      AddList(store, r->subList, d);
      d.Add('}');
    }
  }
}

std::uint64_t OpenDrawing(DrawingStore& store) {
  Digest d;
  AddList(store, 0, d);
  d.Add('|');
  if (Drawing* dr = store.DrawingOf(0))
    if (dr->fillTable) d.Add(dr->fillTable->data(), dr->fillTable->size());
  return d.value();
}

// The XP's calls, checked and passed on to what the slots held before: the host's functions,
// or another watcher of the stand-in's that passes them on in turn.
using LoadFn = host::ListHandle(XP_HOSTCALL*)(const char*, std::uint32_t);
using SaveFn = std::uint32_t(XP_HOSTCALL*)(host::ListHandle, const char*);
LoadFn gNextLoad = &DLLoad;
SaveFn gNextSave = &DLSave;
HMODULE gChecked = nullptr;

host::ListHandle XP_HOSTCALL CheckedLoad(const char* path, std::uint32_t flags) {
  if (path) CheckLoadSource(Host::Get(), path);  // entry point: the XP calls through its import slot
  return gNextLoad(path, flags);
}

std::uint32_t XP_HOSTCALL CheckedSave(host::ListHandle list, const char* path) {
  if (path) CheckSaveTarget(Host::Get(), list, path);  // entry point: the XP calls through its import slot
  return gNextSave(list, path);
}

// The file searches the XP opened and has not closed yet. A search left open holds its folder
// in the host until CC3+ ends (it cannot be deleted or renamed), and a batch over a large tree
// would pile them up. Wine closes the folder itself when a search reaches its end, so only the
// calls show it.
using FindFirstFn = HANDLE(WINAPI*)(LPCSTR, LPWIN32_FIND_DATAA);
using FindFirstWFn = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
using FindCloseFn = BOOL(WINAPI*)(HANDLE);
FindFirstFn gNextFindFirst = &FindFirstFileA;
FindFirstWFn gNextFindFirstW = &FindFirstFileW;
FindCloseFn gNextFindClose = &FindClose;
struct Before {
  std::uint64_t open = 0;
  host::ListHandle openTop = 0;
  int loaded = 0;
  std::string command;
  // The files the batch loaded and saved, by real location, with the path of the first call.
  std::map<std::string, std::string> loads, saves;
  std::set<std::string> repeatsShown;
};

// What the batch checks keep of the running command: the part's own (BatchChecksPart, below).
struct BatchState {
  Before before;
  std::set<HANDLE> openSearches;  // FindFirstFile searches not closed yet
};
BatchState& Batch(const Host& host);

HANDLE WINAPI CheckedFindFirst(LPCSTR pattern, LPWIN32_FIND_DATAA entry) {
  const HANDLE search = gNextFindFirst(pattern, entry);
  // Entry point: the XP calls through its import slot.
  if (search != INVALID_HANDLE_VALUE) Batch(Host::Get()).openSearches.insert(search);
  return search;
}

HANDLE WINAPI CheckedFindFirstW(LPCWSTR pattern, LPWIN32_FIND_DATAW entry) {
  const HANDLE search = gNextFindFirstW(pattern, entry);
  // Entry point: the XP calls through its import slot.
  if (search != INVALID_HANDLE_VALUE) Batch(Host::Get()).openSearches.insert(search);
  return search;
}

BOOL WINAPI CheckedFindClose(HANDLE search) {
  Batch(Host::Get()).openSearches.erase(search);  // entry point: the XP calls through its import slot
  return gNextFindClose(search);
}


// A batch handles each file once: a second load or save of the same file (through a link back
// into the tree, or a second name for it) is said once per file and call.
void CheckOnce(Host& host, const char* call, std::map<std::string, std::string>& seen, const std::string& path) {
  const std::string real = ComparablePath(RealLocation(path));
  const auto [first, added] = seen.emplace(real, path);
  if (added || !Batch(host).before.repeatsShown.insert(std::string(call) + "|" + real).second) return;
  Session& s = host.session;
  s.Violation("batch-file-twice", s.command->name + " " + call + " " + path + " a second time" +
                                      (first->second == path ? std::string() : " (first as " + first->second + ")") +
                                      ": a batch handles each file once");
}


void BeforeCommand(Host& host, const std::string& command) {
  // Installed at the first command, after every start-up hook has set the slots it wants, so
  // that the checks come first and pass the calls on along the chain.
  if (HMODULE xp = XpModule(host.session); xp && xp != gChecked) InstallBatchChecks(xp);
  DrawingStore& store = host.store;
  Before& before = Batch(host).before;
  before.command = command;
  before.open = OpenDrawing(store);
  before.openTop = store.List(0) ? store.List(0)->handle : 0;
  before.loaded = store.LoadedCount();
  before.loads.clear();
  before.saves.clear();
  before.repeatsShown.clear();
}

void AfterCommand(Host& host, const std::string& command) {
  Session& s = host.session;
  DrawingStore& store = host.store;
  BatchState& batch = Batch(host);
  if (const std::size_t open = batch.openSearches.size())
    s.Violation("find-not-closed", command + " left " + std::to_string(open) + " file search" + (open > 1 ? "es" : "") +
                " open (FindFirstFileA without FindClose)");
  batch.openSearches.clear();
  const int alive = store.LoadedCount() - batch.before.loaded;
  if (alive > 0)
    s.Violation("drawing-not-freed", command + " left " + std::to_string(alive) + " loaded drawing list" +
                                         (alive > 1 ? "s" : "") + " alive (DLLoad without DLDestroy)");
  // A command that showed the folder browser is a batch over files; the open drawing is not its
  // business.
  if (CurrentBrowse(host).shown > 0 && OpenDrawing(store) != batch.before.open)
    s.Violation("batch-changed-open", command + " changed the open drawing during a folder batch");
  batch.before = Before{};
}

// The import slots' chain (gNextLoad and the others, gChecked) outlives a Reset: the XP's slots
// keep pointing at the checks for as long as it stays loaded, and those must still pass the calls
// on to what the slots held before.
class BatchChecksPart final : public Part {
 public:
  explicit BatchChecksPart(Host& host) : host_(host) {}
  void BeforeCommand(const std::string& command) override { standin::BeforeCommand(host_, command); }
  void AfterCommand(const std::string& command) override { standin::AfterCommand(host_, command); }
  void Reset() override { state = BatchState{}; }

  BatchState state;

 private:
  Host& host_;
};

BatchState& Batch(const Host& host) { return host.part<BatchChecksPart>().state; }

// The final path in UTF-8: the host's code page would spell two names it lacks characters for
// alike ("?????.fcw"), or a name as another file's best-fit look-alike ("a.fcw" for "ａ.fcw").
std::string FinalPathUtf8(const std::string& path) {
  const int wn = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (wn <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(wn), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), wn);
  for (int attempt = 0; attempt < 8; ++attempt) {
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring out(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= out.size()) continue;
    out.resize(n);
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0)
      out = L"\\\\" + out.substr(8);
    else if (out.rfind(L"\\\\?\\", 0) == 0)
      out = out.substr(4);
    const int un = WideCharToMultiByte(CP_UTF8, 0, out.data(), static_cast<int>(out.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(un), '\0');
    WideCharToMultiByte(CP_UTF8, 0, out.data(), static_cast<int>(out.size()), utf8.data(), un, nullptr, nullptr);
    return utf8;
  }
  return {};
}

}  // namespace

std::unique_ptr<Part> NewBatchChecksPart(Host& host) { return std::make_unique<BatchChecksPart>(host); }

std::string ComparablePath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool PathIsBelow(const std::string& path, const std::string& folder) {
  std::string f = ComparablePath(folder);
  const std::string p = ComparablePath(path);
  if (p == f) return true;
  if (f.empty()) return false;
  if (f.back() != '\\') f += '\\';
  return p.compare(0, f.size(), f) == 0;
}

std::string RealLocation(const std::string& path) {
  char full[32768];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string head = n && n < sizeof full ? std::string(full, n) : path;
  std::string rest;
  while (!head.empty()) {
    // "C:" alone would be the drive's current folder: its root is meant.
    const std::string probe = head.size() == 2 && head[1] == ':' ? head + "\\" : head;
    const std::string real = FinalPathUtf8(probe);
    if (!real.empty()) return real + rest;
    const std::size_t cut = head.find_last_of("\\/");
    if (cut == std::string::npos) break;
    rest = head.substr(cut) + rest;
    head.resize(cut);
  }
  return path;
}

bool RealPathIsBelow(const std::string& path, const std::string& folder) {
  return PathIsBelow(RealLocation(path), RealLocation(folder));
}

void CheckLoadSource(Host& host, const std::string& path) {
  Session& s = host.session;
  const BrowseRecord& browse = CurrentBrowse(host);
  if (!s.command || browse.shown == 0) return;
  const std::string& command = s.command->name;
  if (!browse.folder)
    s.Violation("batch-no-folder", command + " loaded " + path + " although no folder was chosen");
  else if (!RealPathIsBelow(path, *browse.folder))
    s.Violation("batch-load-outside", command + " loaded " + path + ", outside the chosen folder " + *browse.folder);
  CheckOnce(host, "loaded", Batch(host).before.loads, path);
}

void InstallBatchChecks(HMODULE xp) {
  gChecked = xp;
  if (void* next = RedirectImport(xp, "fcw32.exe", "DLLoad", reinterpret_cast<void*>(&CheckedLoad)))
    gNextLoad = reinterpret_cast<LoadFn>(next);
  if (void* next = RedirectImport(xp, "fcw32.exe", "DLSave", reinterpret_cast<void*>(&CheckedSave)))
    gNextSave = reinterpret_cast<SaveFn>(next);
  if (void* next = RedirectImport(xp, "KERNEL32.dll", "FindFirstFileA", reinterpret_cast<void*>(&CheckedFindFirst)))
    gNextFindFirst = reinterpret_cast<FindFirstFn>(next);
  if (void* next = RedirectImport(xp, "KERNEL32.dll", "FindFirstFileW", reinterpret_cast<void*>(&CheckedFindFirstW)))
    gNextFindFirstW = reinterpret_cast<FindFirstWFn>(next);
  if (void* next = RedirectImport(xp, "KERNEL32.dll", "FindClose", reinterpret_cast<void*>(&CheckedFindClose)))
    gNextFindClose = reinterpret_cast<FindCloseFn>(next);
}

void CheckSaveTarget(Host& host, host::ListHandle list, const std::string& path) {
  Session& s = host.session;
  if (!s.command) return;
  const BrowseRecord& browse = CurrentBrowse(host);
  if (browse.shown == 0) return;  // not a batch: saving is the command's own business
  const std::string& command = s.command->name;
  if (list == 0 || list == Batch(host).before.openTop)
    s.Violation("batch-saved-open", command + " saved the open drawing during a folder batch (to " + path + ")");
  if (!browse.folder)
    s.Violation("batch-no-folder", command + " saved " + path + " although no folder was chosen");
  else if (!RealPathIsBelow(path, *browse.folder))
    s.Violation("batch-save-outside", command + " saved " + path + ", outside the chosen folder " + *browse.folder);
  CheckOnce(host, "saved", Batch(host).before.saves, path);
}

}  // namespace standin
