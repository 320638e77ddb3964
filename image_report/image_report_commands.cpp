// IR, IRD, IRM and IRDM: the image report in its window, with or without the files under each
// add-on (D), and with or without missing files marking their add-on as used (M).
#include <new>

#include "image_report/image_report.h"
#include "plugin/commands.h"

namespace xp {
namespace {

struct ReportFlags {
  bool detail;
  bool associate;
};

template <ReportFlags Flags>
std::uint32_t XP_HOSTCALL RunReportCommand() {
  try {
    RunImageReport(Flags.detail, Flags.associate, nullptr);
  } catch (const std::bad_alloc&) {
    // Out of memory part way: the command still ends, as every command must.
  }
  CmdEnd();
  return 0;
}

}  // namespace

std::uint32_t XP_HOSTCALL ImageReportHandler() { return RunReportCommand<ReportFlags{false, false}>(); }
std::uint32_t XP_HOSTCALL ImageReportDetailHandler() { return RunReportCommand<ReportFlags{true, false}>(); }
std::uint32_t XP_HOSTCALL ImageReportAssociateHandler() { return RunReportCommand<ReportFlags{false, true}>(); }
std::uint32_t XP_HOSTCALL ImageReportDetailAssociateHandler() { return RunReportCommand<ReportFlags{true, true}>(); }

}  // namespace xp
