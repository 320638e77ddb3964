// Start-up macro notes: "OnOpenMacro" / "OnNewMacro" notes that switch the host to one of four
// styles' menus and catalogues when a drawing is opened or a map begun from a template.
#pragma once

#include <functional>
#include <string>

#include "plugin/host_api.h"

namespace xp {

enum class StartupStyleId { Castle, Temple, Cit, Ww2 };

struct StartupStyle;
const StartupStyle& GetStartupStyle(StartupStyleId id);

// Rewrites the start-up notes of `list`. `path` is null for the open drawing, or the lower-cased
// path the list was loaded from. Always true: the drawing counts as changed.
bool WriteStartupNotes(const StartupStyle& style, host::ListHandle list, const char* path);

// The per-file operation of the folder batch: (loaded list, lower-cased path) -> save it?
using PerFileOperation = std::function<bool(host::ListHandle list, const std::string& lowerCasedPath)>;

}  // namespace xp
