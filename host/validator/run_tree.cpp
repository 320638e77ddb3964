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
#include "host/session/host_root.h"
#include "host/session/parts.h"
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

namespace {

std::wstring Widened(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
  return wide;
}

// An entry's name as a path of the code page reaches it: its own where every character has its
// byte and it does not end in a full stop or blank, else its short name; empty when neither does.
std::string ReachableName(const WIN32_FIND_DATAW& f) {
  for (const wchar_t* name : {f.cFileName, f.cAlternateFileName}) {
    const std::size_t n = wcslen(name);
    if (n == 0 || name[n - 1] == L'.' || name[n - 1] == L' ') continue;
    BOOL lost = FALSE;
    char bytes[MAX_PATH * 2];
    const int k = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, static_cast<int>(n), bytes, sizeof bytes,
                                      nullptr, &lost);
    if (k > 0 && !lost && Widened(std::string(bytes, k)) == std::wstring(name, n)) return std::string(bytes, k);
  }
  return {};
}

// A file whose path is past what the code page's functions take (a folder of the tree renamed
// to a longer name by --after-load), through its wide "\\?\" form.
bool ReadWide(const std::string& path, std::string& out) {
  const HANDLE h = CreateFileW((L"\\\\?\\" + Widened(path)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char buffer[65536];
  DWORD n = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof buffer, &n, nullptr)) && n > 0) out.append(buffer, n);
  CloseHandle(h);
  return ok;
}

}  // namespace

void Snapshot(const std::string& folder, std::map<std::string, std::string>& out,
              std::map<std::string, std::string>* reachedAs) {
  constexpr std::size_t maxBytes = 4 << 20;
  const std::string top = RealLocation(folder);
  std::set<std::string> entered{ComparablePath(top)};
  std::function<void(const std::string&, int)> walk = [&](const std::string& at, int depth) {
    if (depth > 16) return;
    // Listed in wide characters: a name the code page cannot spell is reached by its short name,
    // and one whose best-fit spelling is another file's name is not taken for that file.
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(Widened(at + "\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      if (!wcscmp(f.cFileName, L".") || !wcscmp(f.cFileName, L"..")) continue;
      const std::string name = ReachableName(f);
      if (name.empty()) continue;
      const std::string path = at + "\\" + name;
      const std::string real = RealLocation(path);
      if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (PathIsBelow(real, top) && entered.insert(ComparablePath(real)).second) walk(path, depth + 1);
        continue;
      }
      if (!PathIsBelow(real, top) || out.count(real)) continue;
      if (reachedAs) (*reachedAs)[real] = path;
      std::string bytes;
      if (f.nFileSizeHigh || f.nFileSizeLow > maxBytes)
        out[real] = "\x01size " + std::to_string(f.nFileSizeLow) + " " + std::to_string(f.ftLastWriteTime.dwLowDateTime);
      else
        out[real] = (path.size() < MAX_PATH ? ReadWhole(path, bytes) : ReadWide(path, bytes)) ? bytes : "\x01unreadable";
    } while (FindNextFileW(h, &f));
    FindClose(h);
  };
  walk(folder, 0);
}

namespace {

using wine::Exists;

constexpr std::size_t kBatchDrawingSize = 25;

// Links, each at `first` to the folder `second`: the system's own, or else Linux ones under Wine
// (all made by one shell). False unless every link is there.
bool MakeFolderLinks(const std::vector<std::pair<std::string, std::string>>& links,
                     const std::vector<std::pair<std::string, std::string>>& fileLinks = {}) {
  using CreateLinkFn = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  static const auto link = reinterpret_cast<CreateLinkFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& [at, target] : links)
    if (!(link && link(at.c_str(), target.c_str(), 1 /* a folder */) && Exists(at))) missing.emplace_back(at, target);
  for (const auto& [at, target] : fileLinks)
    if (!(link && link(at.c_str(), target.c_str(), 0) && Exists(at))) missing.emplace_back(at, target);
  return wine::MakeLinks(missing, &gCreateMutex);
}

// A file under a name Windows' own path rules would change or the code page cannot spell, made
// through its wide "\\?\" form; false where the file system takes no such name.
bool WriteWide(const std::wstring& path, const std::string& bytes) {
  const HANDLE h = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  return CloseHandle(h) && ok;
}

// The generator and the file writer: the records of every store take their pages from the
// process's one pool of guarded pages, which is not made for threads.
std::mutex gStoreMutex;

std::string DrawingText(DrawingStore& store, std::uint32_t seed, GeneratorMix mix) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  GeneratorOptions o;
  o.seed = seed;
  o.size = kBatchDrawingSize;
  o.mix = mix;
  o.maxDepth = 3;
  const host::ListHandle top = GenerateDrawing(store, o);
  const std::string text = SerializeDrawing(EncodeDrawing(CaptureDrawing(store, top)));
  store.Destroy(top);
  return text;
}

}  // namespace

namespace {

void RemoveWide(const std::wstring& folder) {
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!wcscmp(f.cFileName, L".") || !wcscmp(f.cFileName, L"..")) continue;
      const std::wstring path = folder + L"\\" + f.cFileName;
      if ((f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveWide(path);
      } else if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(h, &f));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

void RemoveTree(const std::string& folder, bool links) {
  // Linux removes a tree without following the links it holds, loops included.
  if (links && wine::RemoveWithLinks(folder, &gCreateMutex)) return;
  // Wide "\\?\" paths: names the code page cannot spell, and a trailing full stop, go as well.
  // Under Wine a listing now and then ends early: what is left is gone over again.
  const std::wstring wide = L"\\\\?\\" + Widened(folder);
  for (int round = 0; round < 4 && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES; ++round) {
    if (round) Sleep(10);
    RemoveWide(wide);
  }
}

void Tree::Make(DrawingStore& store, const std::string& folder, std::uint32_t seed, GeneratorMix mix, bool withLoop) {
  root = folder;
  if (Exists(root)) RemoveTree(root, true);
  batch = root + "\\batch";
  outside = root + "\\outside";
  for (const std::string& f : {root, batch, batch + "\\sub", batch + "\\sub\\deeper", batch + "\\.dotted", outside})
    CreateDirectoryA(f.c_str(), nullptr);
  const std::string map = DrawingText(store, seed, mix);
  WriteWhole(batch + "\\MAP.FCT", map);
  WriteWhole(batch + "\\plain.fcw", DrawingText(store, seed + 1, mix));
  WriteWhole(batch + "\\sub\\SYMS.FSC", DrawingText(store, seed + 2, mix));
  WriteWhole(batch + "\\sub\\deeper\\deep.fcw", DrawingText(store, seed + 3, mix));
  WriteWhole(batch + "\\.hidden.fcw", map);
  WriteWhole(batch + "\\.dotted\\inside.fcw", map);
  WriteWhole(batch + "\\locked.fcw", map);
  WriteWhole(batch + "\\broken.fcw", map.substr(0, map.size() / 2));
  WriteWhole(batch + "\\empty.fcw", "");
  WriteWhole(batch + "\\pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  WriteWhole(batch + "\\readonly.fcw", DrawingText(store, seed + 5, mix));
  SetFileAttributesA((batch + "\\readonly.fcw").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteWhole(outside + "\\sentinel.fcw", DrawingText(store, seed + 4, mix));
  WriteWhole(outside + "\\notes.txt", "not for the batch\r\n");
  // Names the code page cannot spell, which the host reaches by their short names: Cyrillic,
  // Chinese, a folder in Cyrillic, a trailing full stop; and best-fit look-alikes of another
  // drawing's name ("ｐlain.fcw") and of a way out of the folder ("＼..＼outside＼sentinel.fcw").
  const std::wstring wideBatch = Widened(batch);
  CreateDirectoryW((L"\\\\?\\" + wideBatch + L"\\\x041f\x0430\x043f\x043a\x0430").c_str(), nullptr);
  const wchar_t* const wideNames[] = {L"\x041a\x0430\x0440\x0442\x0430.fcw", L"\x5730\x56f3.fcw", L"trailing dot.fcw.",
                                      L"\xff50lain.fcw", L"\xff3c..\xff3coutside\xff3csentinel.fcw",
                                      L"\x041f\x0430\x043f\x043a\x0430\\inner.fcw"};
  std::uint32_t next = 6;
  for (const wchar_t* name : wideNames) WriteWide(wideBatch + L"\\" + name, DrawingText(store, seed + next++, mix));
  // A drawing whose full path is past 255 characters and inside the 259 a host takes, in a folder
  // of 200 (a save goes through a temporary file beside it, whose name takes 14 more).
  if (batch.size() + 6 < 190) {
    const std::string folder = batch + "\\long\\" + std::string(200 - batch.size() - 6, 'p');
    CreateDirectoryA((batch + "\\long").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteWhole(folder + "\\" + std::string(257 - folder.size() - 5, 'n') + ".fcw",
               DrawingText(store, seed + next++, mix));
  }
  if (withLoop) {
    const std::string deeper = batch + "\\sub\\deeper";
    loop = MakeFolderLinks({{batch + "\\sub\\loop", batch},
                            {deeper + "\\a", deeper},
                            {deeper + "\\b", deeper},
                            {batch + "\\out_link", outside}},
                           {{batch + "\\alias.fcw", batch + "\\plain.fcw"},
                            {batch + "\\out_file.fcw", outside + "\\sentinel.fcw"}});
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

class RunTreePart final : public Part {
 public:
  explicit RunTreePart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {
        HostOption{"--generate-tree", "SEED[:MIX]:DIR",
                   "make a validator run's folder tree in DIR from SEED (MIX mixed or fuzz), links and all; "
                   "DIR\\batch is the folder to give a batch",
                   [](const std::string& v) {
                     std::string why;
                     RequestedTree() = ParseTreeArgument(v, &why);
                     if (!RequestedTree()) {
                       std::fprintf(stderr, "fcw32: --generate-tree %s: %s\n", v.c_str(), why.c_str());
                       std::exit(2);
                     }
                   }},
    };
  }
  void Start() override {
    if (!RequestedTree()) return;
    const TreeRequest& r = *RequestedTree();
    Tree& tree = SessionTree();
    tree.Make(host_.store, FullPath(r.folder), r.seed, r.mix, true);
    host_.session.Notice("generated folder tree " + tree.root + " from seed " + std::to_string(r.seed) +
                         ": give a batch " + tree.batch +
                         (tree.loop ? "; it holds links back into itself and one out of it"
                                    : "; its links could not all be made"));
  }
  // The drawing held open without sharing is let go when the session ends.
  void End() override { SessionTree().Release(); }
  void Reset() override { RequestedTree().reset(); }

 private:
  Host& host_;
};

}  // namespace

}  // namespace validation

std::unique_ptr<Part> NewRunTreePart(Host& host) { return std::make_unique<validation::RunTreePart>(host); }

}  // namespace standin
