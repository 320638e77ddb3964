// MCN, MTN, MCITN and MWM: the start-up notes of one style on every drawing of a folder tree.
// The four differ only in the style bound into the per-file operation.
#include "plugin/commands.h"
#include "startup_macros/folder_batch.h"
#include "startup_macros/startup_notes.h"

namespace xp {
namespace {

// The files before an error are already saved; the barrier's stop text for these commands
// tells the user that the rest were not.
Step RunFolderCommand(StartupStyleId id) {
  const StartupStyle& style = GetStartupStyle(id);
  ProcessFolder([&style](host::ListHandle list, const std::string& lowerCasedPath) {
    return WriteStartupNotes(style, list, lowerCasedPath.c_str());
  });
  return Step::End;
}

}  // namespace

Step CastleFolderNotesStep() { return RunFolderCommand(StartupStyleId::Castle); }
Step TempleFolderNotesStep() { return RunFolderCommand(StartupStyleId::Temple); }
Step CitFolderNotesStep() { return RunFolderCommand(StartupStyleId::Cit); }
Step Ww2FolderNotesStep() { return RunFolderCommand(StartupStyleId::Ww2); }

}  // namespace xp
