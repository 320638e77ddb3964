// MCN, MTN, MCITN and MWM: the start-up notes of one style on every drawing of a folder tree.
// The four differ only in the style bound into the per-file operation.
#include "plugin/commands.h"
#include "startup_macros/folder_batch.h"
#include "startup_macros/startup_notes.h"

namespace xp {
namespace {

PerFileOperation NotesOf(StartupStyleId id) {
  return [&style = GetStartupStyle(id)](host::ListHandle list, const std::string& lowerCasedPath) {
    return WriteStartupNotes(style, list, lowerCasedPath.c_str());
  };
}

}  // namespace

std::uint32_t XP_HOSTCALL CastleFolderNotes() { return RunFolderCommand(NotesOf(StartupStyleId::Castle)); }
std::uint32_t XP_HOSTCALL TempleFolderNotes() { return RunFolderCommand(NotesOf(StartupStyleId::Temple)); }
std::uint32_t XP_HOSTCALL CitFolderNotes() { return RunFolderCommand(NotesOf(StartupStyleId::Cit)); }
std::uint32_t XP_HOSTCALL Ww2FolderNotes() { return RunFolderCommand(NotesOf(StartupStyleId::Ww2)); }

}  // namespace xp
