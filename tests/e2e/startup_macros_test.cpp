// The start-up note commands on the open drawing end to end (CN, TN, CITN, WM): fcw32.exe opens a
// drawing file, runs the real XPTools.dll on it with guard pages behind every record, and saves
// the drawing, which the test reads back. Their folder batches are in
// startup_macros_folder_batch_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "e2e/checks.h"
#include "e2e/session.h"

namespace {

using nlohmann::json;

using expected::kCastle;
using expected::kCit;
using expected::kTemple;
using expected::kWw2;

using e2e::ExpectCleanRun;
using e2e::NoteNames;
using e2e::RunOnDrawing;
using e2e::SavedRun;

// Old start-up notes at the top level and in a symbol's sub-list, coast lines (kind 3 on
// COAST/SEA) with and without the mark 78 at +7, and two settings records.
const char* const kMap = R"({
  "fcw32Drawing": 1,
  "layers": {"BACKGROUND": 1, "COAST/SEA": 4, "WALLS": 2},
  "entities": [
    {"type": "note", "name": "OnOpenMacro", "text": "MENUDM @old.mnu\r\n"},
    {"type": "note", "name": "Legend", "text": "kept"},
    {"type": "symbol", "children": [
      {"type": "note", "name": "Template", "text": "from the template"},
      {"type": "geometry", "kind": 3, "points": [[1, 1]], "layer": 4, "byte7": 78}
    ]},
    {"type": "geometry", "kind": 3, "points": [[0, 0], [10, 0]], "layer": 4, "byte7": 78},
    {"type": "geometry", "kind": 3, "points": [[0, 5], [10, 5]], "layer": 4, "byte7": 77},
    {"type": "geometry", "kind": 3, "points": [[0, 9]], "layer": 2, "byte7": 78},
    {"type": "geometry", "kind": 2, "points": [[0, 7]], "layer": 4, "byte7": 78},
    {"type": "settings", "perUnitValues": [1, 2, 3, 4], "styleCode": "CASTLE3D", "styleValue": 0.75, "namePattern": "LABEL*"},
    {"type": "settings", "perUnitValues": [5, 6, 7, 8], "styleCode": "", "styleValue": 0, "namePattern": ""}
  ]
})";

struct StyleCase {
  const char* command;
  const char* text;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.command; }

class StartupNotesSession : public testing::TestWithParam<StyleCase> {};

TEST_P(StartupNotesSession, ReplacesOldNotesAtEveryDepthWithOneOpenMacro) {
  const StyleCase& c = GetParam();
  const SavedRun r = RunOnDrawing(std::string("startup-") + c.command, kMap, std::string(c.command) + "\n");
  ExpectCleanRun(r.session);
  ASSERT_FALSE(r.saved.is_discarded()) << r.session.output;
  const json& top = r.saved["entities"];
  EXPECT_EQ(NoteNames(top), (std::vector<std::string>{"Legend", "OnOpenMacro"}));
  EXPECT_EQ(top.back()["text"], c.text);
  EXPECT_TRUE(NoteNames(top[1]["children"]).empty());
  EXPECT_EQ(top[1]["children"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Styles, StartupNotesSession,
                         testing::Values(StyleCase{"CN", kCastle}, StyleCase{"TN", kTemple}, StyleCase{"CITN", kCit},
                                         StyleCase{"WM", kWw2}),
                         [](const auto& info) { return std::string(info.param.command); });

TEST(StartupNotesSession, OnlyWmMovesCoastLinesAndRewritesSettings) {
  const json original = json::parse(kMap)["entities"];
  for (const char* command : {"CN", "WM"}) {
    SCOPED_TRACE(command);
    const SavedRun r = RunOnDrawing(std::string("coast-") + command, kMap, std::string(command) + "\n");
    ExpectCleanRun(r.session);
    ASSERT_FALSE(r.saved.is_discarded()) << r.session.output;
    const json& top = r.saved["entities"];
    const bool ww2 = std::string(command) == "WM";
    // top level after the removal: symbol, four lines, two settings, the new note
    ASSERT_EQ(top.size(), 9u) << top.dump(1);
    EXPECT_EQ(top[2]["layer"], ww2 ? 1 : 4);  // kind 3, COAST/SEA, 78
    EXPECT_EQ(top[3]["layer"], 4);            // byte +7 is 77
    EXPECT_EQ(top[4]["layer"], 2);            // another layer
    EXPECT_EQ(top[5]["layer"], 4);            // kind 2
    EXPECT_EQ(top[1]["children"][0], original[2]["children"][1]);  // inside a symbol: not visited
    const json& first = top[6];
    const json& second = top[7];
    if (!ww2) {
      EXPECT_EQ(first, original[7]);
      EXPECT_EQ(second, original[8]);
      continue;
    }
    for (const json* s : {&first, &second}) {
      EXPECT_EQ((*s)["styleCode"], "WW2IA");
      EXPECT_EQ((*s)["styleValue"], 1.0);
      EXPECT_EQ((*s)["namePattern"], "TEXT*");
    }
    EXPECT_EQ(first["perUnitValues"], original[7]["perUnitValues"]);
    // "CASTLE3D" became "WW2IA", NUL, then the old "3D" and its NUL
    EXPECT_EQ(first["patch"], json::parse(R"([{"at": 105, "hex": "3344"}])"));
    EXPECT_FALSE(second.contains("patch"));
  }
}

}  // namespace
