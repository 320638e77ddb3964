// The stand-in's parts in the one order every hook runs in (host/session/parts.cpp), and the
// function that makes each, defined beside the part itself.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "host/session/part.h"

namespace standin {

// Every part, in order, made at the first call.
std::span<Part* const> Parts();

// Each hook of every part, in the list's order.
void StartParts();
void PartsBeforeCommand(const std::string& command);
void PartsAfterCommand(const std::string& command);
void EndParts();
void ResetParts();

std::unique_ptr<Part> NewValidatorChildPart();
std::unique_ptr<Part> NewUndoPart();
std::unique_ptr<Part> NewTracePart();
std::unique_ptr<Part> NewTextWindowPart();
std::unique_ptr<Part> NewShellPart();
std::unique_ptr<Part> NewValidatorPart();
std::unique_ptr<Part> NewRunTreePart();
std::unique_ptr<Part> NewMainWindowPart();
std::unique_ptr<Part> NewFolderBrowserPart();
std::unique_ptr<Part> NewDataFolderPart();
std::unique_ptr<Part> NewFaultsPart();
std::unique_ptr<Part> NewDrawingFilePart();
std::unique_ptr<Part> NewDrawingListPart();
std::unique_ptr<Part> NewDialogPart();
std::unique_ptr<Part> NewCommandChecksPart();
std::unique_ptr<Part> NewBatchChecksPart();
std::unique_ptr<Part> NewAfterLoadPart();
std::unique_ptr<Part> NewScriptPart();

}  // namespace standin
