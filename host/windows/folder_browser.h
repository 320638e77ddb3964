// The shell's folder browser as the stand-in answers it: the XP still calls SHBrowseForFolderA
// by import, but the stand-in points that import slot of the XP (and those of CoInitialize and
// CoUninitialize, which it counts) at its own functions. The answer comes from the script or the
// terminal like a prompt's, so no window and no display is needed. The item list handed out is
// a real one, which the real SHGetPathFromIDListA converts; a COM malloc spy sees it freed.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace standin {

class Host;

// Redirects the import slots of `module` (the XP, or in unit tests the test program itself, into
// which the XP's code is linked). Slots already redirected are left as they are.
void InstallFolderBrowser(HMODULE module);

// What the browsers of the running command were answered with.
struct BrowseRecord {
  int shown = 0;                      // browsers opened during the command
  std::optional<std::string> folder;  // the file-system path of the last item handed out
};
const BrowseRecord& CurrentBrowse(const Host& host);

}  // namespace standin
