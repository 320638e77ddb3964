// The folder batch: the user picks a folder, and every file of its tree that the host loads as a
// drawing is changed by one per-file operation and saved back in place. The open drawing is not
// touched.
#pragma once

#include <string>

#include "plugin/host_api.h"
#include "startup_macros/startup_notes.h"

namespace xp {

// The folder chosen in the shell's folder browser, as its file-system path (no trailing
// backslash, except for a drive's root such as C:\), or empty when the user cancelled or chose
// an item that has no file-system path.
std::string ChooseFolder();

// `path` with the ASCII capitals A-Z made small and every other byte kept, whatever the locale.
std::string LowerCased(const std::string& path);

// Owns one loaded drawing list while the per-file operation and the save run: if an error leaves
// that stretch, the list is destroyed on the way out, so no loaded list outlives the batch.
class DrawingListGuard {
 public:
  explicit DrawingListGuard(host::ListHandle list) : list_(list) {}
  ~DrawingListGuard() { Free(); }
  DrawingListGuard(const DrawingListGuard&) = delete;
  DrawingListGuard& operator=(const DrawingListGuard&) = delete;

  host::ListHandle list() const { return list_; }
  // Destroys the list now (if there is one) and lets it go.
  void Free();

 private:
  host::ListHandle list_;
};

// Runs `operation` on every drawing of the tree below the folder the user chooses, saving each
// one it reports changed. Errors of the operation leave through here after the list is freed.
// `command` is the name the batch's message at its end gives.
void ProcessFolder(const PerFileOperation& operation, const char* command);

}  // namespace xp
