// The installed modules, read from their description files in the host's data folder.
#pragma once

#include <cstdint>
#include <vector>

namespace xp {

// One installed module. Texts are NUL-terminated inside their fields; a record starts with every
// byte zero, so a field that is never filled is the empty text (version 0).
struct ModuleInfo {
  char name[255];
  char description[4096];
  std::int32_t version;
  char updatecheckurl[255];
  char updateurl[255];
};

// The records in the order the file search returned their files. Lives as long as the library.
std::vector<ModuleInfo>& InstalledModules();

// Rebuilds InstalledModules() from "@System\ModuleManager\Installed\*.module". A file that does
// not load shows the load error message once and adds no record.
void LoadInstalledModules();

}  // namespace xp
