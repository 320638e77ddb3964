/*
 * Judges a finished session by the events in its output, and wraps a run on a drawing so that one
 * call writes the input, runs the script and parses what was saved.
 */
#include "e2e/checks.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace e2e {

void ExpectCleanRun(const Session& s) {
  EXPECT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  // Fatal, because the next line indexes the first summary.
  ASSERT_EQ(s.Count("summary"), 1) << s.output;
  EXPECT_EQ(s.Named("summary")[0]["violations"], 0);
}

std::vector<std::string> Errors(const Session& s) {
  return readers::ErrorTexts(s.Named("message"));
}

SavedRun RunOnDrawing(const std::string& folderName, const std::string& drawing, const std::string& script,
                      std::vector<std::string> options) {
  const TempFolder folder(folderName);
  const std::string out = folder.Path("saved.json");
  options.insert(options.end(), {"--open", folder.File("map.json", drawing), "--save", out});
  SavedRun r{RunHost(script, options), nlohmann::json()};
  r.saved = nlohmann::json::parse(ReadFile(out), nullptr, false);
  return r;
}

}  // namespace e2e
