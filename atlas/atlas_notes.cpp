#include "atlas/atlas_notes.h"

#include <string>

#include "image_report/image_report.h"
#include "plugin/barrier.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"

namespace xp {

std::uint32_t XP_HOSTCALL AtlasNotes() {
  return CommandStep({AtlasNotes, text::kNotesStopped}, [] {
    // The three fixed notes are built before anything changes, so a lack of memory for them
    // leaves the drawing as it was. The report then runs on the drawing as the removal and those
    // notes leave it, which is what "Products Required" describes: the fill styles of the notes
    // removed no longer count as used, and those of the new notes (the current fill style,
    // which _GetCStuff gave them) do. A report that fails from here on is said to the user.
    NoteRecord notes[] = {{kContactNote, ""}, {kCopyrightNote, kAtlasLicenceNotice}, {kDescriptionNote, ""}};
    Walk(0, RemoveAtlasNotes, host::kScanList, nullptr);
    for (NoteRecord& note : notes) note.AppendTo(0);
    std::string products;
    RunImageReport(false, true, &products);
    NoteRecord(kProductsNote, products).AppendTo(0);
    return Step::End;
  });
}

}  // namespace xp
