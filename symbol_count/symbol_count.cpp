// Handlers of this subsystem that are not built yet: each ends its command and does nothing else.
#include "plugin/commands.h"

namespace xp {

std::uint32_t XP_HOSTCALL SymbolCount() { CmdEnd(); return 0; }
}  // namespace xp
