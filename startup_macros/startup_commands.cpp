// CN, TN, CITN and WM: the start-up notes of one style on the open drawing. No path is passed,
// so the open drawing gets "OnOpenMacro" only, even when it is a template.
#include "plugin/barrier.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "startup_macros/startup_notes.h"

namespace xp {
namespace {

std::uint32_t RunOnOpenDrawing(host::CommandHandler self, StartupStyleId id) {
  return CommandStep({self, text::kNotesStopped}, [id] {
    WriteStartupNotes(GetStartupStyle(id), 0, nullptr);
    return Step::End;
  });
}

}  // namespace

std::uint32_t XP_HOSTCALL CastleNotes() { return RunOnOpenDrawing(CastleNotes, StartupStyleId::Castle); }
std::uint32_t XP_HOSTCALL TempleNotes() { return RunOnOpenDrawing(TempleNotes, StartupStyleId::Temple); }
std::uint32_t XP_HOSTCALL CitNotes() { return RunOnOpenDrawing(CitNotes, StartupStyleId::Cit); }
std::uint32_t XP_HOSTCALL Ww2Notes() { return RunOnOpenDrawing(Ww2Notes, StartupStyleId::Ww2); }

}  // namespace xp
