// IR, IRD, IRM and IRDM: the image report in its window, with or without the files under each
// add-on (D), and with or without missing files marking their add-on as used (M).
#include "image_report/image_report.h"
#include "plugin/barrier.h"
#include "plugin/commands.h"

namespace xp {
namespace {

std::uint32_t RunReportCommand(host::CommandHandler self, bool detail, bool associate) {
  return CommandStep(self, [=] {
    RunImageReport(detail, associate, nullptr);
    return Step::End;
  });
}

}  // namespace

std::uint32_t XP_HOSTCALL ImageReportHandler() { return RunReportCommand(ImageReportHandler, false, false); }
std::uint32_t XP_HOSTCALL ImageReportDetailHandler() { return RunReportCommand(ImageReportDetailHandler, true, false); }
std::uint32_t XP_HOSTCALL ImageReportAssociateHandler() { return RunReportCommand(ImageReportAssociateHandler, false, true); }
std::uint32_t XP_HOSTCALL ImageReportDetailAssociateHandler() {
  return RunReportCommand(ImageReportDetailAssociateHandler, true, true);
}

}  // namespace xp
