#include "startup_macros/folder_batch.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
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
  const host::ListHandle list = list_;
  list_ = 0;
  DLDestroy(list);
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
  for (const std::string& path : paths) {
    const std::string lowerCased = LowerCased(path);
    DrawingListGuard loaded(DLLoad(path.c_str(), host::kLoadFlags));
    if (!loaded.list()) continue;  // not a drawing, or not loadable: skipped without a word
    if (operation(loaded.list(), lowerCased)) DLSave(loaded.list(), path.c_str());
    loaded.Free();
  }
}

std::uint32_t RunFolderCommand(const PerFileOperation& operation) {
  // An error must not leave the handler into the host, and the command still ends once. The
  // files before the failing one are already saved; the user learns that the rest were not.
  try {
    ProcessFolder(operation);
  } catch (...) {
    ShowError(text::kFolderBatchStopped);
  }
  CmdEnd();
  return 0;
}

}  // namespace xp
