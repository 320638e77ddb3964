#include "startup_macros/folder_batch.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "startup_macros/find_files.h"

namespace xp {
namespace {

// Pairs the CoUninitialize with the CoInitialize of this call on every way out. A CoInitialize
// that fails (the thread is already in another apartment, RPC_E_CHANGED_MODE) took no reference,
// and a CoUninitialize then would take away the host's own.
class ComScope {
 public:
  ComScope() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (initialized_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialized_;
};

// The browser's item is the caller's to free, whatever happens to the conversion.
struct ItemList {
  PIDLIST_ABSOLUTE item;
  ~ItemList() {
    if (item) CoTaskMemFree(item);
  }
};

// Which file lies at a path and when it was last written. The host's DLSave result is no
// promise of anything, so whether a drawing was written is read from the file itself: a written
// file has a new stamp; one the host could not replace (read-only, locked) is exactly as it
// was, and one whose folder went away is not found at all. Taken at the load as well, it tells
// a drawing that another program replaced or wrote while the batch held it.
struct FileStamp {
  bool found = false;
  BY_HANDLE_FILE_INFORMATION info{};

  static FileStamp Of(const std::string& path) {
    FileStamp stamp;
    // No access asked for, so a file another program holds open without sharing has one too.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return stamp;
    stamp.found = GetFileInformationByHandle(h, &stamp.info) && !(stamp.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    return stamp;
  }
  bool operator==(const FileStamp& o) const {
    const BY_HANDLE_FILE_INFORMATION &a = info, &b = o.info;
    return found == o.found && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow && a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime && a.nFileSizeHigh == b.nFileSizeHigh &&
           a.nFileSizeLow == b.nFileSizeLow;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// A file the host would not load may be no drawing (a picture), which the batch passes over,
// or a file nobody can read now (held open without sharing by another program, gone), which
// the user is told of.
bool Readable(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::wstring Widened(const std::string& text, UINT codePage) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::wstring FromUtf8(const std::string& text) { return Widened(text, CP_UTF8); }
std::wstring FromHostText(const std::string& text) { return Widened(text, CP_ACP); }

// A real location (RealLocation's UTF-8, "\\?\" in front) as a path the host takes: in its
// code page, with no character lost or replaced by a look-alike; empty when there is none.
std::string HostPath(const std::string& real) {
  std::wstring wide = FromUtf8(real);
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0)
    wide = L"\\\\" + wide.substr(8);
  else if (wide.rfind(L"\\\\?\\", 0) == 0)
    wide = wide.substr(4);
  if (wide.empty() || wide.size() >= MAX_PATH) return {};
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, &lost);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      &lost);
  if (lost || FromHostText(out) != wide) return {};
  return out;
}

// The last name of a path, less trailing full stops and blanks: Wine's final path leaves them
// out of a name that has them.
std::wstring LastPart(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L'\\');
  std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  return name;
}

// Whether `path` names its file itself, rather than through a file link: the file really lies
// in the folder the path names, under the path's last name (or the long name that a short one
// stands for).
bool NamesItsOwnFile(const std::string& path, const std::string& real, const std::string& folderReal) {
  if (folderReal.empty()) return false;
  const std::wstring realWide = FromUtf8(real);
  const std::wstring name = LastPart(realWide);
  const std::wstring folder = FromUtf8(folderReal);
  const std::size_t folderEnd = folder.back() == L'\\' ? folder.size() - 1 : folder.size();
  if (realWide.find_last_of(L'\\') != folderEnd || realWide.compare(0, folderEnd, folder, 0, folderEnd) != 0) return false;
  const std::wstring listed = FromHostText(path);
  if (LastPart(listed) == name) return true;
  std::wstring longer(32768, L'\0');
  const DWORD n = GetLongPathNameW(listed.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
  return n > 0 && n < longer.size() && LastPart(longer.substr(0, n)) == name;
}

// One listed path and where it leads.
struct Listed {
  std::string path;
  std::string real;  // empty: the file cannot be reached
  bool own = false;  // the path names the file itself, not a link to it
};

// What a batch could not do, said once at its end: the drawings it could not read and those it
// could not write back, each list naming the first few by their path inside the chosen folder,
// then how many more. A batch that read and wrote all is silent.
class BatchReport {
 public:
  BatchReport(const std::string& folder, const char* command) : folder_(folder), command_(command) {}

  // The path inside the chosen folder; every path found begins with the folder and a backslash.
  std::string Inside(const std::string& path) const {
    return path.size() > folder_.size() && path.compare(0, folder_.size(), folder_) == 0 ? path.substr(folder_.size() + 1)
                                                                                         : path;
  }
  void NotRead(const std::string& path) { notRead_.Add(Inside(path)); }
  void NotWritten(const std::string& path) { notWritten_.Add(Inside(path)); }

  void Report() const {
    if (notRead_.count == 0 && notWritten_.count == 0) return;
    // The files not read first; a second list begins a line of its own.
    std::string lists;
    if (notRead_.count > 0) notRead_.AppendTo(lists, text::kFolderBatchNotReadList);
    if (notWritten_.count > 0)
      notWritten_.AppendTo(lists, lists.empty() ? text::kFolderBatchNotWrittenList : text::kFolderBatchAlsoNotWrittenList);
    FormSt(host::kFormError, text::kFolderBatchWentOn, TextValue(command_), TextValue(lists.c_str()));
  }

 private:
  static constexpr std::int32_t kNamed = 5;
  struct List {
    std::int32_t count = 0;
    std::string names;
    void Add(const std::string& inside) {
      if (++count > kNamed) return;
      names += (names.empty() ? "" : "\n") + inside;
    }
    void AppendTo(std::string& lists, const char* lead) const {
      lists += lead;
      lists += names;
      if (count > kNamed) {
        char more[sizeof text::kFolderBatchMore + 16];
        std::snprintf(more, sizeof more, text::kFolderBatchMore, static_cast<long>(count - kNamed));
        lists += more;
      }
    }
  };
  const std::string& folder_;
  const char* command_;
  List notRead_, notWritten_;
};

}  // namespace

std::string ChooseFolder() {
  ComScope com;
  char displayName[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = nullptr;
  info.pidlRoot = nullptr;  // the browser starts at the desktop
  info.pszDisplayName = displayName;
  info.lpszTitle = text::kChooseFolderTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = nullptr;
  info.lParam = 0;
  info.iImage = 0;
  const ItemList chosen{SHBrowseForFolderA(&info)};
  if (!chosen.item) return {};  // cancelled
  char path[MAX_PATH] = "";
  // An item without a file-system path (a virtual folder) gives no path.
  if (!SHGetPathFromIDListA(chosen.item, path)) return {};
  return std::string(path, strnlen(path, sizeof path));
}

std::string LowerCased(const std::string& path) {
  // The C locale's tolower, written out: the host may have set another locale, in which the
  // CRT's tolower would also change bytes from 128 up.
  std::string lower = path;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

void DrawingListGuard::Free() {
  if (!list_) return;
  const host::ListHandle loaded = list_;
  list_ = 0;
  DLDestroy(loaded);
}

void ProcessFolder(const PerFileOperation& operation, const char* command) {
  const std::string folder = ChooseFolder();
  // No folder (cancelled, or a virtual folder): nothing is searched. The pattern would be
  // "\*.*", the root of the current drive, which the user never chose. The command ends
  // silently, as a cancelled prompt does.
  if (folder.empty()) return;

  // The list is complete before the first file is written, so saved files are not met again.
  std::vector<std::string> paths, unreachable;
  FindFiles(paths, true, folder + "\\*.*", &unreachable);
  BatchReport report(folder, command);
  for (const std::string& path : unreachable) report.NotRead(path);

  // A file is handled only where it really lies inside the chosen folder (a link to a drawing
  // elsewhere is left alone), and once, however many names lead to it: under its own name when
  // the folder lists it so, else through the link, as the real file.
  const std::string top = RealLocation(folder);
  std::vector<Listed> listed;
  std::set<std::string> listedOwn;
  {
    std::string folderOf, folderReal;
    for (const std::string& path : paths) {
      Listed l{path, top.empty() ? std::string() : RealLocation(path)};
      const std::string parent = path.substr(0, path.find_last_of('\\'));
      if (parent != folderOf) {
        folderOf = parent;
        folderReal = RealLocation(parent);
      }
      l.own = !l.real.empty() && NamesItsOwnFile(path, l.real, folderReal);
      if (l.own) listedOwn.insert(l.real);
      listed.push_back(std::move(l));
    }
  }

  std::set<std::string> handled;
  try {
    for (const Listed& l : listed) {
      if (l.real.empty()) {  // gone, unplugged, or past what the file system takes
        report.NotRead(l.path);
        continue;
      }
      if (!RealLocationIsBelow(l.real, top)) continue;
      if (!l.own && listedOwn.count(l.real)) continue;  // met under its own name
      if (!handled.insert(l.real).second) continue;
      const std::string path = l.own ? l.path : HostPath(l.real);
      const FileStamp loadedAs = path.empty() ? FileStamp{} : FileStamp::Of(path);
      if (!loadedAs.found) {
        report.NotRead(l.path);
        continue;
      }
      const std::string lowerCased = LowerCased(path);
      DrawingListGuard loaded(DLLoad(path.c_str(), host::kLoadFlags));
      if (!loaded.list()) {
        // Not a drawing (a picture) is passed over; a file nobody can read now is said.
        if (!Readable(path)) report.NotRead(l.path);
        continue;
      }
      if (operation(loaded.list(), lowerCased)) {
        // Another program's drawing, written or put there since the load, is not overwritten.
        if (FileStamp::Of(path) != loadedAs) {
          report.NotWritten(l.path);
        } else {
          DLSave(loaded.list(), path.c_str());
          const FileStamp saved = FileStamp::Of(path);
          if (!saved.found || saved == loadedAs) report.NotWritten(l.path);
        }
      }
      loaded.Free();
    }
  } catch (...) {
    // What could not be read or written before the stop is said as well.
    report.Report();
    throw;
  }
  report.Report();
}

}  // namespace xp
