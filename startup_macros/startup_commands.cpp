// Handlers of this subsystem that are not built yet: each ends its command and does nothing else.
#include "plugin/commands.h"

namespace xp {

std::uint32_t XP_HOSTCALL CastleNotes() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL TempleNotes() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL CitNotes() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL Ww2Notes() { CmdEnd(); return 0; }
}  // namespace xp
