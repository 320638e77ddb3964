// Start-up macro notes: "OnOpenMacro" / "OnNewMacro" notes that switch the host to one of four
// styles' menus and catalogues when a drawing is opened or a map begun from a template.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "plugin/barrier.h"
#include "plugin/host_api.h"

namespace xp {

enum class StartupStyleId { Castle, Temple, Cit, Ww2 };

// One row of the style table: the macro the style's notes carry, and the walk that the style
// runs over the top level before the notes are appended (null for none).
struct StartupStyle {
  StartupStyleId id;
  const char* macroText;  // every line, the last one included, ends with CR LF
  const WalkFn* extraWalk;
};
const StartupStyle& GetStartupStyle(StartupStyleId id);

// Rewrites the start-up notes of `list`. `path` is null for the open drawing, or the lower-cased
// path the list was loaded from. Always true: the drawing counts as changed.
bool WriteStartupNotes(const StartupStyle& style, host::ListHandle list, const char* path);

// The per-file operation of the folder batch: (loaded list, lower-cased path) -> save it?
using PerFileOperation = std::function<bool(host::ListHandle list, const std::string& lowerCasedPath)>;

}  // namespace xp
