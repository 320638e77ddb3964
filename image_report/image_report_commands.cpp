// Handlers of this subsystem that are not built yet: each ends its command and does nothing else.
#include "plugin/commands.h"

namespace xp {

std::uint32_t XP_HOSTCALL ImageReportHandler() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL ImageReportDetailHandler() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL ImageReportAssociateHandler() { CmdEnd(); return 0; }
std::uint32_t XP_HOSTCALL ImageReportDetailAssociateHandler() { CmdEnd(); return 0; }
}  // namespace xp
