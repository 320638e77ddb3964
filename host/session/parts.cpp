#include "host/session/parts.h"

#include <vector>

namespace standin {
namespace {

// The order is the one the transcript's readers know, and some of it is what the parts rely on:
// - At the start, the validator child's import redirections come first, so that they are the
//   innermost of each chain: --after-load, set up later, sees a load that --fail-load failed as
//   one that gave no drawing. (The batch checks redirect theirs at the first command, outermost.)
// - The validator's folder tree is made and its notice said before the drawings are opened.
// - After a command, its text windows are shown (`window`) before the command checks say what
//   it changed (`changes`), and those come before the batch checks say what it left behind.
// - --after-load's locks are let go after every check of the command has looked at the files.
std::vector<std::unique_ptr<Part>> NewParts() {
  std::vector<std::unique_ptr<Part>> parts;
  parts.push_back(NewFaultsPart());
  parts.push_back(NewValidatorChildPart());
  parts.push_back(NewUndoPart());
  parts.push_back(NewTracePart());
  parts.push_back(NewTextWindowPart());
  parts.push_back(NewShellPart());
  parts.push_back(NewValidatorPart());
  parts.push_back(NewRunTreePart());
  parts.push_back(NewMainWindowPart());
  parts.push_back(NewFolderBrowserPart());
  parts.push_back(NewDataFolderPart());
  parts.push_back(NewDrawingFilePart());
  parts.push_back(NewDrawingListPart());
  parts.push_back(NewDialogPart());
  parts.push_back(NewCommandChecksPart());
  parts.push_back(NewBatchChecksPart());
  parts.push_back(NewAfterLoadPart());
  parts.push_back(NewScriptPart());
  return parts;
}

}  // namespace

std::span<Part* const> Parts() {
  static const std::vector<std::unique_ptr<Part>> owned = NewParts();
  static const std::vector<Part*> parts = [] {
    std::vector<Part*> list;
    for (const auto& p : owned) list.push_back(p.get());
    return list;
  }();
  return parts;
}

void StartParts() {
  for (Part* p : Parts()) p->Start();
}
void PartsBeforeCommand(const std::string& command) {
  for (Part* p : Parts()) p->BeforeCommand(command);
}
void PartsAfterCommand(const std::string& command) {
  for (Part* p : Parts()) p->AfterCommand(command);
}
void EndParts() {
  for (Part* p : Parts()) p->End();
}
void ResetParts() {
  for (Part* p : Parts()) p->Reset();
}

}  // namespace standin
