// SYMCOUNT end to end: fcw32.exe opens a drawing file, runs the real XPTools.dll on it with guard
// pages behind every record, and saves the drawing, which the test reads back.
#include <gtest/gtest.h>

#include "e2e/checks.h"
#include "e2e/session.h"
#include "e2e/symbols_drawing.h"

namespace {

using nlohmann::json;

using e2e::ExpectCleanRun;
using e2e::kSymbols;
using e2e::RunOnDrawing;
using e2e::SavedRun;

TEST(SymbolCountSession, CountsTwiceAlikeAndLeavesTheDrawingAsItWas) {
  const SavedRun r = RunOnDrawing("symcount", kSymbols, "SYMCOUNT\nSYMCOUNT\n");
  ExpectCleanRun(r.session);
  const auto messages = r.session.Named("message");
  ASSERT_EQ(messages.size(), 2u) << r.session.output;
  for (const json& m : messages) {
    EXPECT_EQ(m["mode"], "info");
    EXPECT_EQ(m["text"], "Symbol Count: 1\nVaricolor Count: 1");
  }
  EXPECT_EQ(r.session.Count("cmdend"), 2);
  ASSERT_FALSE(r.saved.is_discarded());
  EXPECT_EQ(r.saved["entities"], json::parse(kSymbols)["entities"]);
}

}  // namespace
