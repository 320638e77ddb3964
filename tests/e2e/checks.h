// What most end-to-end tests ask of a session, and the runs they build on, written once.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/session.h"
#include "readers.h"

namespace e2e {

// The host ran the script to its end, found no broken contract and said so in its summary.
void ExpectCleanRun(const Session& s);

// The names of the notes in a list of entities (a drawing's or a sub-list's), in order.
using readers::NoteNames;

// The texts of the error messages of the session, in order.
std::vector<std::string> Errors(const Session& s);

struct SavedRun {
  Session session;
  nlohmann::json saved;  // discarded when the host saved nothing readable
};

// Opens `drawing` (written to a file of a folder of the test's own), runs the script with
// `options` and reads back the drawing the host saved at its end.
SavedRun RunOnDrawing(const std::string& folderName, const std::string& drawing, const std::string& script,
                      std::vector<std::string> options = {});

}  // namespace e2e
