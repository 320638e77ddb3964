#include "atlas/atlas_notes.h"

#include <optional>
#include <string>

#include "image_report/image_report.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"

namespace xp {

Step AtlasNotesStep() {
  // Every note is built before anything changes, so a lack of memory for them leaves the
  // drawing as it was. The report then runs on the drawing as the removal and the three fixed
  // notes leave it, which is what "Products Required" describes: the fill styles of the notes
  // removed no longer count as used, and those of the new notes (the current fill style,
  // which _GetCStuff gave them) do. A report that fails from here on is said to the user and
  // the fourth note is still written, empty, as after a configuration that cannot be read: AN
  // never leaves three of its four notes.
  NoteRecord notes[] = {{kContactNote, ""}, {kCopyrightNote, kAtlasLicenceNotice}, {kDescriptionNote, ""}};
  NoteRecord emptyProducts(kProductsNote, "");
  Walk(0, RemoveAtlasNotes, host::kScanList, nullptr);
  for (NoteRecord& note : notes) note.AppendTo(0);
  std::optional<NoteRecord> listed;
  try {
    std::string products;
    RunImageReport(false, true, &products);
    listed.emplace(kProductsNote, products);
  } catch (...) {
    ShowStopped(Stopping(AtlasNotes, text::kProductsNotListed));
  }
  (listed ? *listed : emptyProducts).AppendTo(0);
  return Step::End;
}

}  // namespace xp
