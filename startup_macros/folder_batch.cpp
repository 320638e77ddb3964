#include "startup_macros/folder_batch.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <set>
#include <vector>

#include "plugin/barrier.h"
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

// What a save leaves on disk. The host's DLSave result is no promise of anything, so whether
// a drawing was written is read from the file itself: a written file has a new write time (or
// size); one the host could not replace (read-only, locked) is exactly as it was.
struct FileStamp {
  bool found = false;
  FILETIME written{};
  DWORD sizeHigh = 0, sizeLow = 0;

  static FileStamp Of(const std::string& path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
    stamp.found = true;
    stamp.written = data.ftLastWriteTime;
    stamp.sizeHigh = data.nFileSizeHigh;
    stamp.sizeLow = data.nFileSizeLow;
    return stamp;
  }
  bool operator==(const FileStamp& o) const {
    return found == o.found && written.dwLowDateTime == o.written.dwLowDateTime &&
           written.dwHighDateTime == o.written.dwHighDateTime && sizeHigh == o.sizeHigh && sizeLow == o.sizeLow;
  }
};

// The drawings of one batch that could not be written, said once at the batch's end: the first
// few by their path inside the chosen folder, then how many more.
class UnwrittenFiles {
 public:
  explicit UnwrittenFiles(const std::string& folder) : folder_(folder) {}

  void Add(const std::string& path) {
    ++count_;
    if (count_ > kNamed) return;
    // Every path found begins with the folder and one backslash.
    const std::string inside = path.size() > folder_.size() ? path.substr(folder_.size() + 1) : path;
    names_ += (names_.empty() ? "" : "\n") + inside;
  }

  // Shows the one message, if any file could not be written; a batch that wrote all is silent.
  void Report() const {
    if (count_ == 0) return;
    if (count_ <= kNamed) {
      FormSt(host::kFormError, text::kFolderBatchNotSaved, TextValue(names_.c_str()));
      return;
    }
    const std::int32_t more = count_ - kNamed;
    FormSt(host::kFormError, text::kFolderBatchNotSavedMore, TextValue(names_.c_str()), IntValue(&more));
  }

 private:
  static constexpr std::int32_t kNamed = 5;
  const std::string& folder_;
  std::int32_t count_ = 0;
  std::string names_;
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

void ProcessFolder(const PerFileOperation& operation) {
  const std::string folder = ChooseFolder();
  // No folder (cancelled, or a virtual folder): nothing is searched. The pattern would be
  // "\*.*", the root of the current drive, which the user never chose. The command ends
  // silently, as a cancelled prompt does.
  if (folder.empty()) return;

  // The list is complete before the first file is written, so saved files are not met again.
  std::vector<std::string> paths;
  FindFiles(paths, true, folder + "\\*.*");
  // A file is handled only where it really lies inside the chosen folder (a link to a drawing
  // elsewhere is left alone), and once, however many links lead to it.
  const std::string top = RealLocation(folder);
  std::set<std::string> handled;
  UnwrittenFiles unwritten(folder);
  try {
    for (const std::string& path : paths) {
      const std::string real = RealLocation(path);
      if (real.empty() || !RealLocationIsBelow(real, top) || !handled.insert(real).second) continue;
      const std::string lowerCased = LowerCased(path);
      DrawingListGuard loaded(DLLoad(path.c_str(), host::kLoadFlags));
      if (!loaded.list()) continue;  // not a drawing, or not loadable: skipped without a word
      if (operation(loaded.list(), lowerCased)) {
        const FileStamp before = FileStamp::Of(path);
        DLSave(loaded.list(), path.c_str());
        if (FileStamp::Of(path) == before) unwritten.Add(path);
      }
      loaded.Free();
    }
  } catch (...) {
    // The files that could not be written before the stop are said as well.
    unwritten.Report();
    throw;
  }
  unwritten.Report();
}

std::uint32_t RunFolderCommand(const PerFileOperation& operation) {
  // The files before the failing one are already saved; the user learns that the rest were not.
  return CommandStep(Stopping(text::kFolderBatchStopped), [&] {
    ProcessFolder(operation);
    return Step::End;
  });
}

}  // namespace xp
