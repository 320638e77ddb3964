#include "atlas/atlas_notes.h"

#include <new>
#include <string>

#include "image_report/image_report.h"
#include "plugin/commands.h"

namespace xp {

std::uint32_t XP_HOSTCALL AtlasNotes() {
  try {
    DLScan(0, RemoveAtlasNotes, host::kScanList, nullptr, 0);
    AppendNote(0, kContactNote, "");
    AppendNote(0, kCopyrightNote, kAtlasLicenceNotice);
    AppendNote(0, kDescriptionNote, "");
    std::string products;
    RunImageReport(false, true, &products);
    AppendNote(0, kProductsNote, products.c_str());
  } catch (const std::bad_alloc&) {
    // Out of memory part way: the command still ends, as every command must.
  }
  CmdEnd();
  return 0;
}

}  // namespace xp
