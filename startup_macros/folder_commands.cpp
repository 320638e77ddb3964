// MCN, MTN, MCITN and MWM: the start-up notes of one style on every drawing of a folder tree.
// The four differ only in the style bound into the per-file operation, and in the name their
// messages give.
#include "plugin/commands.h"
#include "startup_macros/folder_batch.h"
#include "startup_macros/startup_notes.h"

namespace xp {
namespace {

// The files before an error are already saved; the barrier's stop text for these commands
// tells the user that the rest were not.
Step RunFolderCommand(StartupStyleId id, const CommandFn& self) {
  const StartupStyle& style = GetStartupStyle(id);
  ProcessFolder(
      [&style](host::ListHandle list, const std::string& lowerCasedPath) {
        return WriteStartupNotes(style, list, lowerCasedPath.c_str());
      },
      CommandName(self));
  return Step::End;
}

}  // namespace

Step CastleFolderNotesStep() { return RunFolderCommand(StartupStyleId::Castle, CastleFolderNotes); }
Step TempleFolderNotesStep() { return RunFolderCommand(StartupStyleId::Temple, TempleFolderNotes); }
Step CitFolderNotesStep() { return RunFolderCommand(StartupStyleId::Cit, CitFolderNotes); }
Step Ww2FolderNotesStep() { return RunFolderCommand(StartupStyleId::Ww2, Ww2FolderNotes); }

}  // namespace xp
