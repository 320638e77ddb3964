#include "startup_macros/find_files.h"

#include <windows.h>

#include <algorithm>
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

bool IsFolder(const WIN32_FIND_DATAW& entry) { return entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }
// A folder that may lead elsewhere: a link, a junction, a mount point. Windows marks them, and
// so does Wine for a Linux symbolic link to a folder.
bool MayLeadElsewhere(const WIN32_FIND_DATAW& entry) { return entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT; }
bool Skipped(const WIN32_FIND_DATAW& entry) { return entry.cFileName[0] == L'.'; }

// A pattern longer than any path Windows takes cannot name a folder; its search is not tried.
constexpr std::size_t kLongestPath = 32767;

std::wstring Widened(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Converted(const wchar_t* text, std::size_t length, UINT page, DWORD flags, BOOL* lost) {
  if (length == 0) return {};
  const int size = static_cast<int>(length);
  const int n = WideCharToMultiByte(page, flags, text, size, nullptr, 0, nullptr, lost);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(page, flags, text, size, out.data(), n, nullptr, lost);
  return out;
}

std::string Utf8(const wchar_t* text, std::size_t length) { return Converted(text, length, CP_UTF8, 0, nullptr); }

// `name` in the host's code page when that spelling leads back to this very entry: every
// character has its own byte (no "?" for a character the page lacks, no best-fit look-alike,
// which may spell another file or "..\"), and no trailing full stop or blank, which the file
// system drops from a name it is given.
bool HostSpelling(const wchar_t* name, std::string& out) {
  const std::size_t length = wcslen(name);
  if (length == 0 || name[length - 1] == L'.' || name[length - 1] == L' ') return false;
  bool ascii = true;
  for (std::size_t i = 0; i < length && ascii; ++i) ascii = name[i] < 0x80;
  if (ascii) {
    out.assign(name, name + length);
    return true;
  }
  BOOL lost = FALSE;
  out = Converted(name, length, CP_ACP, WC_NO_BEST_FIT_CHARS, &lost);
  return !lost && Widened(out) == std::wstring(name, length);
}

// How the host reaches an entry: its own name where it survives the code page, else its short
// name where the file system keeps one that does; false when neither does.
bool ReachableName(const WIN32_FIND_DATAW& entry, std::string& out) {
  return HostSpelling(entry.cFileName, out) || (entry.cAlternateFileName[0] && HostSpelling(entry.cAlternateFileName, out));
}

// What the user sees of a name the host cannot reach: the code page's own bytes, "?" for the rest.
std::string ShownName(const wchar_t* name) {
  BOOL lost = FALSE;
  return Converted(name, wcslen(name), CP_ACP, WC_NO_BEST_FIT_CHARS, &lost);
}

template <typename Visit>
void ForEachEntry(const std::string& pattern, Visit visit, bool* opened = nullptr) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(Widened(pattern).c_str(), &entry);
  if (opened) *opened = search != INVALID_HANDLE_VALUE;
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!Skipped(entry)) visit(entry);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

// One recursive search. Each sub-folder is known by its real location: a link back into the
// tree (to a parent, to the top, "a -> .") leads to a folder searched already, and a link out
// of the tree to one outside the top's real location. Only a folder that may lead elsewhere
// costs a look at the file system; a plain sub-folder lies where its parent does, under its
// own name.
class Search {
 public:
  Search(std::vector<std::string>& paths, bool recurse, const std::string& folder, std::vector<std::string>* unreachable)
      : paths_(paths), recurse_(recurse), unreachable_(unreachable) {
    if (!recurse_ || folder.empty()) return;
    top_ = RealLocation(folder.substr(0, folder.size() - 1));
    if (!top_.empty()) searched_.insert(top_);
  }

  void Run(const std::string& pattern) { Run(pattern, top_); }

 private:
  void Run(const std::string& pattern, const std::string& real) {
    const Pattern p = SplitPattern(pattern);
    if (pattern.size() > kLongestPath) return;
    bool opened = false;
    std::string name;
    ForEachEntry(
        pattern,
        [&](const WIN32_FIND_DATAW& entry) {
          if (IsFolder(entry) && !recurse_) return;
          if (!ReachableName(entry, name)) {
            if (unreachable_) unreachable_->push_back(p.folder + ShownName(entry.cFileName) + (IsFolder(entry) ? "\\" : ""));
            return;
          }
          if (!IsFolder(entry))
            paths_.push_back(p.folder + name);
          else
            Descend(p, name, entry, real);
        },
        &opened);
    // Without a folder part there is nothing to descend from: "\*.*" would be the drive's root.
    if (opened || !recurse_ || p.folder.empty()) return;
    // The mask matched nothing here: look for sub-folders instead, whatever their names.
    ForEachEntry(p.folder.substr(0, p.folder.size() - 1) + "\\*.*", [&](const WIN32_FIND_DATAW& entry) {
      if (!IsFolder(entry)) return;
      if (ReachableName(entry, name))
        Descend(p, name, entry, real);
      else if (unreachable_)
        unreachable_->push_back(p.folder + ShownName(entry.cFileName) + "\\");
    });
  }

  void Descend(const Pattern& p, const std::string& name, const WIN32_FIND_DATAW& folder, const std::string& parentReal) {
    // Without the top's own location nothing can be known to lie inside it.
    if (top_.empty()) return;
    const std::string path = p.folder + name;
    std::string real;
    if (MayLeadElsewhere(folder)) {
      real = RealLocation(path);
      if (real.empty() || !RealLocationIsBelow(real, top_)) return;
    } else {
      real = parentReal + (parentReal.back() == '\\' ? "" : "\\") + Utf8(folder.cFileName, wcslen(folder.cFileName));
    }
    if (!searched_.insert(real).second) return;
    Run(path + "\\" + p.mask, real);
  }

  std::vector<std::string>& paths_;
  const bool recurse_;
  std::vector<std::string>* const unreachable_;
  std::string top_;
  std::set<std::string> searched_;
};

}  // namespace

std::string RealLocation(const std::string& path) {
  const std::wstring wide = Widened(path);
  // Under Wine the final path of a handle that opened fine has been seen to fail now and then
  // (invalid handle, no memory) while the process starts another: that is tried again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // No access asked for: the handle only names the file, so a file that another program holds
    // open without sharing is found as well. Folders open only with backup semantics.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    // The size a too small buffer gets back is a hint only: Wine's leaves out the NUL, so the
    // buffer grows until the whole path fits.
    std::wstring real(MAX_PATH, L'\0');
    DWORD n = 0;
    for (int grow = 0; grow < 8; ++grow) {
      n = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
      if (n == 0 || n < real.size()) break;
      real.assign(std::max<std::size_t>(n + 1, real.size() * 2), L'\0');
    }
    CloseHandle(h);
    if (n == 0 || n >= real.size()) continue;
    return Utf8(real.data(), n);
  }
  return {};
}

bool RealLocationIsBelow(const std::string& inner, const std::string& outer) {
  if (outer.empty() || inner.compare(0, outer.size(), outer) != 0) return false;
  if (inner.size() == outer.size()) return true;
  // A drive's root ends in its backslash; any other folder is followed by one.
  return outer.back() == '\\' || inner[outer.size()] == '\\';
}

void FindFiles(std::vector<std::string>& paths, bool recurse, std::string pattern, std::vector<std::string>* unreachable) {
  Search search(paths, recurse, SplitPattern(pattern).folder, unreachable);
  search.Run(pattern);
}

}  // namespace xp
