// CN, TN, CITN and WM: the start-up notes of one style on the open drawing. No path is passed,
// so the open drawing gets "OnOpenMacro" only, even when it is a template.
#include <new>

#include "plugin/commands.h"
#include "startup_macros/startup_notes.h"

namespace xp {
namespace {

std::uint32_t RunOnOpenDrawing(StartupStyleId id) {
  try {
    WriteStartupNotes(GetStartupStyle(id), 0, nullptr);
  } catch (const std::bad_alloc&) {
    // No room for a note record: the old notes are gone, and the command still ends.
  }
  CmdEnd();
  return 0;
}

}  // namespace

std::uint32_t XP_HOSTCALL CastleNotes() { return RunOnOpenDrawing(StartupStyleId::Castle); }
std::uint32_t XP_HOSTCALL TempleNotes() { return RunOnOpenDrawing(StartupStyleId::Temple); }
std::uint32_t XP_HOSTCALL CitNotes() { return RunOnOpenDrawing(StartupStyleId::Cit); }
std::uint32_t XP_HOSTCALL Ww2Notes() { return RunOnOpenDrawing(StartupStyleId::Ww2); }

}  // namespace xp
