// The stand-in's parts in the one order every hook runs in (host/session/parts.cpp), and the
// function that makes each for the host it is part of, defined beside the part itself.
#pragma once

#include <memory>
#include <vector>

#include "host/session/part.h"

namespace standin {

class Host;

// Every part, in order.
std::vector<std::unique_ptr<Part>> NewParts(Host& host);

std::unique_ptr<Part> NewValidatorChildPart(Host& host);
std::unique_ptr<Part> NewUndoPart(Host& host);
std::unique_ptr<Part> NewTransformPart(Host& host);
std::unique_ptr<Part> NewTracePart(Host& host);
std::unique_ptr<Part> NewTextWindowPart(Host& host);
std::unique_ptr<Part> NewShellPart(Host& host);
std::unique_ptr<Part> NewValidatorPart(Host& host);
std::unique_ptr<Part> NewRunTreePart(Host& host);
std::unique_ptr<Part> NewMainWindowPart(Host& host);
std::unique_ptr<Part> NewFolderBrowserPart(Host& host);
std::unique_ptr<Part> NewDataFolderPart(Host& host);
std::unique_ptr<Part> NewFaultsPart(Host& host);
std::unique_ptr<Part> NewDrawingFilePart(Host& host);
std::unique_ptr<Part> NewDrawingListPart(Host& host);
std::unique_ptr<Part> NewDialogPart(Host& host);
std::unique_ptr<Part> NewCommandChecksPart(Host& host);
std::unique_ptr<Part> NewBatchChecksPart(Host& host);
std::unique_ptr<Part> NewWriteChecksPart(Host& host);
std::unique_ptr<Part> NewAfterLoadPart(Host& host);
std::unique_ptr<Part> NewScriptPart(Host& host);

}  // namespace standin
