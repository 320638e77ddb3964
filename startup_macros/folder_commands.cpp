// Handlers of this subsystem that are not built yet: each ends its command and does nothing else.
#include "plugin/commands.h"

namespace xp {

std::uint32_t XP_HOSTCALL CastleFolderNotes() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL TempleFolderNotes() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL CitFolderNotes() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL Ww2FolderNotes() { CmdEnd(); return 0; }
}  // namespace xp
