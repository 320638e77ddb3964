// CN, TN, CITN and WM: the start-up notes of one style on the open drawing. No path is passed,
// so the open drawing gets "OnOpenMacro" only, even when it is a template.
#include "plugin/commands.h"
#include "startup_macros/startup_notes.h"

namespace xp {
namespace {

Step RunOnOpenDrawing(StartupStyleId id) {
  WriteStartupNotes(GetStartupStyle(id), 0, nullptr);
  return Step::End;
}

}  // namespace

Step CastleNotesStep() { return RunOnOpenDrawing(StartupStyleId::Castle); }
Step TempleNotesStep() { return RunOnOpenDrawing(StartupStyleId::Temple); }
Step CitNotesStep() { return RunOnOpenDrawing(StartupStyleId::Cit); }
Step Ww2NotesStep() { return RunOnOpenDrawing(StartupStyleId::Ww2); }

}  // namespace xp
