#include "host/batch_checks.h"

#include <cctype>
#include <map>
#include <set>

#include "host/drawing_store.h"
#include "host/folder_browser.h"
#include "host/import_slots.h"
#include "host/registry.h"
#include "host/session.h"
#include "host/wine_files.h"

namespace standin {
namespace {

// Every byte of the open drawing that the XP can reach, with the shape of its lists.
Bytes Contents(DrawingStore& store, host::ListHandle list) {
  Bytes out;
  for (Record* r : store.Entities(list)) {
    const std::uint32_t size = static_cast<std::uint32_t>(r->size());
    out.insert(out.end(), reinterpret_cast<const unsigned char*>(&size),
               reinterpret_cast<const unsigned char*>(&size) + sizeof size);
    out.insert(out.end(), r->data(), r->data() + r->size());
    if (r->subList) {
      out.push_back('{');
      const Bytes inner = Contents(store, r->subList);
      out.insert(out.end(), inner.begin(), inner.end());
      out.push_back('}');
    }
  }
  return out;
}

Bytes OpenDrawing() {
  DrawingStore& store = DrawingStore::Get();
  Bytes bytes = Contents(store, 0);
  bytes.push_back('|');
  if (Drawing* d = store.DrawingOf(0))
    if (d->fillTable) {
      const Bytes table = d->fillTable->Copy();
      bytes.insert(bytes.end(), table.begin(), table.end());
    }
  return bytes;
}

// The XP's calls, checked and passed on to what the slots held before: the host's functions,
// or another watcher of the stand-in's that passes them on in turn.
using LoadFn = host::ListHandle(XP_HOSTCALL*)(const char*, std::uint32_t);
using SaveFn = std::uint32_t(XP_HOSTCALL*)(host::ListHandle, const char*);
LoadFn gNextLoad = &DLLoad;
SaveFn gNextSave = &DLSave;
HMODULE gChecked = nullptr;

host::ListHandle XP_HOSTCALL CheckedLoad(const char* path, std::uint32_t flags) {
  if (path) CheckLoadSource(path);
  return gNextLoad(path, flags);
}

std::uint32_t XP_HOSTCALL CheckedSave(host::ListHandle list, const char* path) {
  if (path) CheckSaveTarget(list, path);
  return gNextSave(list, path);
}

struct Before {
  Bytes open;
  host::ListHandle openTop = 0;
  int loaded = 0;
  std::string command;
  // The files the batch loaded and saved, by real location, with the path of the first call.
  std::map<std::string, std::string> loads, saves;
  std::set<std::string> repeatsShown;
};
Before gBefore;

// A batch handles each file once: a second load or save of the same file (through a link back
// into the tree, or a second name for it) is said once per file and call.
void CheckOnce(const char* call, std::map<std::string, std::string>& seen, const std::string& path) {
  const std::string real = ComparablePath(RealLocation(path));
  const auto [first, added] = seen.emplace(real, path);
  if (added || !gBefore.repeatsShown.insert(std::string(call) + "|" + real).second) return;
  Session& s = Session::Get();
  s.Violation(s.command->name + " " + call + " " + path + " a second time" +
              (first->second == path ? std::string() : " (first as " + first->second + ")") +
              ": a batch handles each file once");
}


void BeforeCommand(const std::string& command) {
  // Installed at the first command, after every start-up hook has set the slots it wants, so
  // that the checks come first and pass the calls on along the chain.
  if (HMODULE xp = XpModule(); xp && xp != gChecked) InstallBatchChecks(xp);
  DrawingStore& store = DrawingStore::Get();
  gBefore.command = command;
  gBefore.open = OpenDrawing();
  gBefore.openTop = store.List(0) ? store.List(0)->handle : 0;
  gBefore.loaded = store.LoadedCount();
  gBefore.loads.clear();
  gBefore.saves.clear();
  gBefore.repeatsShown.clear();
}

void AfterCommand(const std::string& command) {
  Session& s = Session::Get();
  DrawingStore& store = DrawingStore::Get();
  const int alive = store.LoadedCount() - gBefore.loaded;
  if (alive > 0)
    s.Violation(command + " left " + std::to_string(alive) + " loaded drawing list" + (alive > 1 ? "s" : "") +
                " alive (DLLoad without DLDestroy)");
  // A command that showed the folder browser is a batch over files; the open drawing is not its
  // business.
  if (CurrentBrowse().shown > 0 && OpenDrawing() != gBefore.open)
    s.Violation(command + " changed the open drawing during a folder batch");
  gBefore = Before{};
}

Registrar gHooks(std::function<void()>([] {
  Session::Get().beforeCommand.push_back(BeforeCommand);
  Session::Get().afterCommand.push_back(AfterCommand);
}));

}  // namespace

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
    const std::string real = wine::FinalPath(probe);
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

void CheckLoadSource(const std::string& path) {
  Session& s = Session::Get();
  const BrowseRecord& browse = CurrentBrowse();
  if (!s.command || browse.shown == 0) return;
  const std::string& command = s.command->name;
  if (!browse.folder)
    s.Violation(command + " loaded " + path + " although no folder was chosen");
  else if (!RealPathIsBelow(path, *browse.folder))
    s.Violation(command + " loaded " + path + ", outside the chosen folder " + *browse.folder);
  CheckOnce("loaded", gBefore.loads, path);
}

void InstallBatchChecks(HMODULE xp) {
  gChecked = xp;
  if (void* next = RedirectImport(xp, "fcw32.exe", "DLLoad", reinterpret_cast<void*>(&CheckedLoad)))
    gNextLoad = reinterpret_cast<LoadFn>(next);
  if (void* next = RedirectImport(xp, "fcw32.exe", "DLSave", reinterpret_cast<void*>(&CheckedSave)))
    gNextSave = reinterpret_cast<SaveFn>(next);
}

void CheckSaveTarget(host::ListHandle list, const std::string& path) {
  Session& s = Session::Get();
  if (!s.command) return;
  const BrowseRecord& browse = CurrentBrowse();
  if (browse.shown == 0) return;  // not a batch: saving is the command's own business
  const std::string& command = s.command->name;
  if (list == 0 || list == gBefore.openTop)
    s.Violation(command + " saved the open drawing during a folder batch (to " + path + ")");
  if (!browse.folder)
    s.Violation(command + " saved " + path + " although no folder was chosen");
  else if (!RealPathIsBelow(path, *browse.folder))
    s.Violation(command + " saved " + path + ", outside the chosen folder " + *browse.folder);
  CheckOnce("saved", gBefore.saves, path);
}

}  // namespace standin
