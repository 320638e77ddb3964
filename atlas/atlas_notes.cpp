#include "atlas/atlas_notes.h"

#include <string>

#include "image_report/image_report.h"
#include "plugin/barrier.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"

namespace xp {

std::uint32_t XP_HOSTCALL AtlasNotes() {
  return CommandStep({AtlasNotes, text::kNotesStopped}, [] {
    // Everything that needs memory comes first: the products text and the four records. The
    // report only reads the drawing, so gathering it before the removal changes nothing it
    // finds, and a failure up to here leaves the drawing as it was. After the removal only
    // host calls follow, so the command then writes all four notes.
    std::string products;
    RunImageReport(false, true, &products);
    NoteRecord notes[] = {{kContactNote, ""}, {kCopyrightNote, kAtlasLicenceNotice}, {kDescriptionNote, ""},
                          {kProductsNote, products}};
    Walk(0, RemoveAtlasNotes, host::kScanList, nullptr);
    for (NoteRecord& note : notes) note.AppendTo(0);
    return Step::End;
  });
}

}  // namespace xp
