#include "startup_macros/find_files.h"

#include <windows.h>

#include <set>

namespace xp {
namespace {

// The folder part keeps everything up to and including the last backslash, unchanged.
struct Pattern {
  std::string folder;
  std::string mask;
};

Pattern SplitPattern(const std::string& pattern) {
  const std::size_t cut = pattern.find_last_of('\\');
  if (cut == std::string::npos) return {"", pattern};
  return {pattern.substr(0, cut + 1), pattern.substr(cut + 1)};
}

bool IsFolder(const WIN32_FIND_DATAA& entry) { return entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }
bool Skipped(const WIN32_FIND_DATAA& entry) { return entry.cFileName[0] == '.'; }

// A pattern longer than any path Windows takes cannot name a folder; its search is not tried.
constexpr std::size_t kLongestPath = 32767;

template <typename Visit>
void ForEachEntry(const std::string& pattern, Visit visit, bool* opened = nullptr) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (opened) *opened = search != INVALID_HANDLE_VALUE;
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!Skipped(entry)) visit(entry);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

// One recursive search. Links to folders cannot be told from folders by their entries (Wine
// lists them as plain folders, without the reparse-point bit), so every sub-folder is known by
// its real location: a link back into the tree (to a parent, to the top, "a -> .") leads to a
// folder searched already, and a link out of the tree to one outside the top's real location.
class Search {
 public:
  Search(std::vector<std::string>& paths, bool recurse, const std::string& folder) : paths_(paths), recurse_(recurse) {
    if (!recurse_ || folder.empty()) return;
    top_ = RealLocation(folder.substr(0, folder.size() - 1));
    if (!top_.empty()) searched_.insert(top_);
  }

  void Run(const std::string& pattern) {
    const Pattern p = SplitPattern(pattern);
    if (pattern.size() > kLongestPath) return;
    bool opened = false;
    ForEachEntry(
        pattern,
        [&](const WIN32_FIND_DATAA& entry) {
          if (!IsFolder(entry))
            paths_.push_back(p.folder + entry.cFileName);
          else if (recurse_)
            Descend(p, entry);
        },
        &opened);
    // Without a folder part there is nothing to descend from: "\*.*" would be the drive's root.
    if (opened || !recurse_ || p.folder.empty()) return;
    // The mask matched nothing here: look for sub-folders instead, whatever their names.
    ForEachEntry(p.folder.substr(0, p.folder.size() - 1) + "\\*.*", [&](const WIN32_FIND_DATAA& entry) {
      if (IsFolder(entry)) Descend(p, entry);
    });
  }

 private:
  void Descend(const Pattern& p, const WIN32_FIND_DATAA& folder) {
    // Without the top's own location nothing can be known to lie inside it.
    if (top_.empty()) return;
    const std::string path = p.folder + folder.cFileName;
    const std::string real = RealLocation(path);
    if (real.empty() || !RealLocationIsBelow(real, top_)) return;
    if (!searched_.insert(real).second) return;
    Run(path + "\\" + p.mask);
  }

  std::vector<std::string>& paths_;
  const bool recurse_;
  std::string top_;
  std::set<std::string> searched_;
};

}  // namespace

std::string RealLocation(const std::string& path) {
  // Under Wine the final path of a handle that opened fine has been seen to fail now and then
  // (invalid handle, no memory) while the process starts another: that is tried again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // No access asked for: the handle only names the file, so a file that another program holds
    // open without sharing is found as well. Folders open only with backup semantics.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string real(MAX_PATH, '\0');
    DWORD n = GetFinalPathNameByHandleA(h, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
    if (n >= real.size()) {  // too small: n is the size needed, its NUL included
      real.assign(n, '\0');
      n = GetFinalPathNameByHandleA(h, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= real.size()) continue;
    real.resize(n);
    return real;
  }
  return {};
}

bool RealLocationIsBelow(const std::string& inner, const std::string& outer) {
  if (outer.empty() || inner.compare(0, outer.size(), outer) != 0) return false;
  if (inner.size() == outer.size()) return true;
  // A drive's root ends in its backslash; any other folder is followed by one.
  return outer.back() == '\\' || inner[outer.size()] == '\\';
}

void FindFiles(std::vector<std::string>& paths, bool recurse, std::string pattern) {
  Search search(paths, recurse, SplitPattern(pattern).folder);
  search.Run(pattern);
}

}  // namespace xp
