#include "startup_macros/find_files.h"

#include <windows.h>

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

// Folders found under a path that is already as long as Windows paths get cannot hold anything
// reachable; stopping there also ends the walk of a tree that loops through a link.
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

}  // namespace

void FindFiles(std::vector<std::string>& paths, bool recurse, std::string pattern) {
  const Pattern p = SplitPattern(pattern);
  if (pattern.size() > kLongestPath) return;
  auto subPattern = [&p](const WIN32_FIND_DATAA& folder) {
    return p.folder + folder.cFileName + "\\" + p.mask;
  };
  bool opened = false;
  ForEachEntry(
      pattern,
      [&](const WIN32_FIND_DATAA& entry) {
        if (!IsFolder(entry))
          paths.push_back(p.folder + entry.cFileName);
        else if (recurse)
          FindFiles(paths, recurse, subPattern(entry));
      },
      &opened);
  // Without a folder part there is nothing to descend from: "\*.*" would be the drive's root.
  if (opened || !recurse || p.folder.empty()) return;
  // The mask matched nothing here: look for sub-folders instead, whatever their names.
  ForEachEntry(p.folder.substr(0, p.folder.size() - 1) + "\\*.*", [&](const WIN32_FIND_DATAA& entry) {
    if (IsFolder(entry)) FindFiles(paths, recurse, subPattern(entry));
  });
}

}  // namespace xp
