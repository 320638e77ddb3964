#include "host/session/parts.h"

#include <vector>

namespace standin {

// The order is the one the transcript's readers know, and some of it is what the parts rely on:
// - The faults' part comes first: it installs its handlers as it is made, before anything can
//   fault.
// - At the start, the validator child's import redirections come first, so that they are the
//   innermost of each chain: --after-load, set up later, sees a load that --fail-load failed as
//   one that gave no drawing. (The batch checks redirect theirs at the first command, outermost.)
// - The validator's folder tree is made and its notice said, and the main window made (or the
//   lack of a display said), before the drawings are opened.
// - After a command, its text windows are shown (`window`) before the command checks say what
//   it changed (`changes`), and those come before the batch checks say what it left behind.
// - --after-load's locks are let go after every check of the command has looked at the files.
// - How many records lie on guard pages is said once the start's drawings are in (--generate's
//   and --open's part comes before the drawing lists' part).
std::vector<std::unique_ptr<Part>> NewParts(Host& host) {
  std::vector<std::unique_ptr<Part>> parts;
  parts.push_back(NewFaultsPart(host));
  parts.push_back(NewValidatorChildPart(host));
  parts.push_back(NewUndoPart(host));
  parts.push_back(NewTransformPart(host));
  parts.push_back(NewTracePart(host));
  parts.push_back(NewTextWindowPart(host));
  parts.push_back(NewShellPart(host));
  parts.push_back(NewValidatorPart(host));
  parts.push_back(NewRunTreePart(host));
  parts.push_back(NewMainWindowPart(host));
  parts.push_back(NewFolderBrowserPart(host));
  parts.push_back(NewDataFolderPart(host));
  parts.push_back(NewDrawingFilePart(host));
  parts.push_back(NewDrawingListPart(host));
  parts.push_back(NewDialogPart(host));
  parts.push_back(NewCommandChecksPart(host));
  parts.push_back(NewBatchChecksPart(host));
  parts.push_back(NewWriteChecksPart(host));
  parts.push_back(NewAfterLoadPart(host));
  parts.push_back(NewScriptPart(host));
  return parts;
}

}  // namespace standin
