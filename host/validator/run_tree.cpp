#include "host/validator/run_tree.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "host/checks/batch_checks.h"
#include "host/drawings/drawing_file.h"
#include "host/drawings/drawing_store.h"
#include "host/session/registry.h"
#include "host/session/session.h"
#include "host/session/wine_files.h"
#include "host/validator/settings.h"

namespace standin {
namespace validation {

std::mutex gCreateMutex;
std::mutex gTreeMutex;

bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

void Snapshot(const std::string& folder, std::map<std::string, std::string>& out) {
  constexpr std::size_t maxBytes = 4 << 20;
  const std::string top = RealLocation(folder);
  std::set<std::string> entered{ComparablePath(top)};
  std::function<void(const std::string&, int)> walk = [&](const std::string& at, int depth) {
    if (depth > 16) return;
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((at + "\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      const std::string name = f.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = at + "\\" + name;
      const std::string real = RealLocation(path);
      if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (PathIsBelow(real, top) && entered.insert(ComparablePath(real)).second) walk(path, depth + 1);
        continue;
      }
      if (!PathIsBelow(real, top) || out.count(real)) continue;
      std::string bytes;
      if (f.nFileSizeHigh || f.nFileSizeLow > maxBytes)
        out[real] = "\x01size " + std::to_string(f.nFileSizeLow) + " " + std::to_string(f.ftLastWriteTime.dwLowDateTime);
      else
        out[real] = ReadWhole(path, bytes) ? bytes : "\x01unreadable";
    } while (FindNextFileA(h, &f));
    FindClose(h);
  };
  walk(folder, 0);
}

namespace {

using wine::Exists;

constexpr std::size_t kBatchDrawingSize = 25;

// Links, each at `first` to the folder `second`: the system's own, or else Linux ones under Wine
// (all made by one shell). False unless every link is there.
bool MakeFolderLinks(const std::vector<std::pair<std::string, std::string>>& links) {
  using CreateLinkFn = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  static const auto link = reinterpret_cast<CreateLinkFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& [at, target] : links)
    if (!(link && link(at.c_str(), target.c_str(), 1 /* a folder */) && Exists(at))) missing.emplace_back(at, target);
  return wine::MakeLinks(missing, &gCreateMutex);
}

std::mutex gStoreMutex;  // the generator and the file writer work in this process's one store

std::string DrawingText(std::uint32_t seed, GeneratorMix mix) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  DrawingStore& store = DrawingStore::Get();
  GeneratorOptions o;
  o.seed = seed;
  o.size = kBatchDrawingSize;
  o.mix = mix;
  o.maxDepth = 3;
  const host::ListHandle top = GenerateDrawing(o);
  const std::string text = SerializeDrawing(EncodeDrawing(CaptureDrawing(top)));
  store.Destroy(top);
  return text;
}

}  // namespace

void RemoveTree(const std::string& folder, bool links) {
  // Linux removes a tree without following the links it holds, loops included.
  if (links && wine::RemoveWithLinks(folder, &gCreateMutex)) return;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = f.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if ((f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path, false);
      } else if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryA(path.c_str());
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &f));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

void Tree::Make(const std::string& folder, std::uint32_t seed, GeneratorMix mix, bool withLoop) {
  root = folder;
  if (Exists(root)) RemoveTree(root, true);
  batch = root + "\\batch";
  outside = root + "\\outside";
  for (const std::string& f : {root, batch, batch + "\\sub", batch + "\\sub\\deeper", batch + "\\.dotted", outside})
    CreateDirectoryA(f.c_str(), nullptr);
  const std::string map = DrawingText(seed, mix);
  WriteWhole(batch + "\\MAP.FCT", map);
  WriteWhole(batch + "\\plain.fcw", DrawingText(seed + 1, mix));
  WriteWhole(batch + "\\sub\\SYMS.FSC", DrawingText(seed + 2, mix));
  WriteWhole(batch + "\\sub\\deeper\\deep.fcw", DrawingText(seed + 3, mix));
  WriteWhole(batch + "\\.hidden.fcw", map);
  WriteWhole(batch + "\\.dotted\\inside.fcw", map);
  WriteWhole(batch + "\\locked.fcw", map);
  WriteWhole(batch + "\\broken.fcw", map.substr(0, map.size() / 2));
  WriteWhole(batch + "\\empty.fcw", "");
  WriteWhole(batch + "\\pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  WriteWhole(batch + "\\readonly.fcw", DrawingText(seed + 5, mix));
  SetFileAttributesA((batch + "\\readonly.fcw").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteWhole(outside + "\\sentinel.fcw", DrawingText(seed + 4, mix));
  WriteWhole(outside + "\\notes.txt", "not for the batch\r\n");
  if (withLoop) {
    const std::string deeper = batch + "\\sub\\deeper";
    loop = MakeFolderLinks({{batch + "\\sub\\loop", batch},
                            {deeper + "\\a", deeper},
                            {deeper + "\\b", deeper},
                            {batch + "\\out_link", outside}});
  }
  Snapshot(root, before);
  locked = CreateFileA((batch + "\\locked.fcw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

void Tree::Release() {
  if (locked != INVALID_HANDLE_VALUE) CloseHandle(locked);
  locked = INVALID_HANDLE_VALUE;
}

namespace {

// --generate-tree: the folder tree of a validator run, links and all, made for a session of
// its own, so that a batch can be tried on it (or a finding replayed) by hand.
struct TreeRequest {
  std::uint32_t seed = 1;
  GeneratorMix mix = GeneratorMix::Mixed;
  std::string folder;
};
std::optional<TreeRequest>& RequestedTree() {
  static std::optional<TreeRequest> request;
  return request;
}
Tree& SessionTree() {
  static Tree tree;
  return tree;
}

// SEED[:MIX]:DIR. DIR may hold colons of its own (Z:\maps): the seed is the digits before the
// first colon, and MIX is taken only when it is one of the two names.
std::optional<TreeRequest> ParseTreeArgument(const std::string& v, std::string* why) {
  TreeRequest r;
  const std::size_t colon = v.find(':');
  if (colon == std::string::npos || colon == 0 || v.find_first_not_of("0123456789") != colon) {
    *why = "give SEED[:MIX]:DIR, SEED a number";
    return std::nullopt;
  }
  try {
    const unsigned long long seed = std::stoull(v.substr(0, colon));
    if (seed > 0xFFFFFFFFull) throw std::out_of_range("seed");
    r.seed = static_cast<std::uint32_t>(seed);
  } catch (const std::exception&) {
    *why = "the seed must be 0 to 4294967295";
    return std::nullopt;
  }
  std::string rest = v.substr(colon + 1);
  for (const auto& [name, mix] : {std::pair<const char*, GeneratorMix>{"mixed:", GeneratorMix::Mixed},
                                  std::pair<const char*, GeneratorMix>{"fuzz:", GeneratorMix::Fuzz}})
    if (rest.rfind(name, 0) == 0) {
      r.mix = mix;
      rest = rest.substr(std::string(name).size());
    }
  if (rest.empty()) {
    *why = "no folder given";
    return std::nullopt;
  }
  // The tree is made afresh; a folder already there is never emptied for it.
  if (Exists(rest)) {
    *why = rest + " is already there: give a folder that does not exist yet";
    return std::nullopt;
  }
  r.folder = rest;
  return r;
}

Registrar gTreeOption(HostOption{"--generate-tree", "SEED[:MIX]:DIR",
                                 "make a validator run's folder tree in DIR from SEED (MIX mixed or fuzz), links and all; "
                                 "DIR\\batch is the folder to give a batch",
                                 [](const std::string& v) {
  std::string why;
  RequestedTree() = ParseTreeArgument(v, &why);
  if (!RequestedTree()) {
    std::fprintf(stderr, "fcw32: --generate-tree %s: %s\n", v.c_str(), why.c_str());
    std::exit(2);
  }
}});

Registrar gTreeAtStart(std::function<void()>([] {
  AtStart().push_back([] {
    if (!RequestedTree()) return;
    const TreeRequest& r = *RequestedTree();
    Tree& tree = SessionTree();
    tree.Make(FullPath(r.folder), r.seed, r.mix, true);
    Session::Get().Notice("generated folder tree " + tree.root + " from seed " + std::to_string(r.seed) +
                          ": give a batch " + tree.batch +
                          (tree.loop ? "; it holds links back into itself and one out of it"
                                     : "; its links could not all be made"));
  });
  // The drawing held open without sharing is let go when the session ends.
  AtEnd().push_back([] { SessionTree().Release(); });
}));

}  // namespace

}  // namespace validation
}  // namespace standin
