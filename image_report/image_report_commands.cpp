// IR, IRD, IRM and IRDM: the image report in its window, with or without the files under each
// add-on (D), and with or without missing files marking their add-on as used (M).
#include "image_report/image_report.h"
#include "plugin/commands.h"

namespace xp {
namespace {

Step RunReportCommand(bool detail, bool associate) {
  RunImageReport(detail, associate, nullptr);
  return Step::End;
}

}  // namespace

Step ImageReportStep() { return RunReportCommand(false, false); }
Step ImageReportDetailStep() { return RunReportCommand(true, false); }
Step ImageReportAssociateStep() { return RunReportCommand(false, true); }
Step ImageReportDetailAssociateStep() { return RunReportCommand(true, true); }

}  // namespace xp
