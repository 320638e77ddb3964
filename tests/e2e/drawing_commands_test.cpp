// SYMCOUNT and the start-up note commands end to end: fcw32.exe opens a drawing file, runs the
// real XPTools.dll on it with guard pages behind every record, and saves the drawing, which the
// test reads back. Also the stand-in's own drawing file handling (OPEN, SAVE, DUMP, --open,
// --save) and the bundled sample drawings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "e2e/checks.h"
#include "e2e/session.h"
#include "temp_folder.h"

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

// Three symbols: varicolor (bit 13), left out (bits 15 and 2), no marker.
const char* const kSymbols = R"({
  "fcw32Drawing": 1,
  "entities": [
    {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[0, 0]]}, {"type": "symbolFlags", "flags": "0x2000"}]},
    {"type": "symbol", "children": [{"type": "symbolFlags", "flags": "0x8004"}]},
    {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[1, 1]]}]},
    {"type": "note", "name": "Copyright", "text": "x"}
  ]
})";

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

// Running the command twice in one session would expose counters that carry over: the second
// message would then read 2 and 2 instead of 1 and 1.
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
  // Stops here on an unreadable save, because looking up a key in a discarded value throws.
  ASSERT_FALSE(r.saved.is_discarded());
  // Parsed values are compared, so spacing and key order in the saved file do not matter, while
  // the order of the entities does.
  EXPECT_EQ(r.saved["entities"], json::parse(kSymbols)["entities"]);
}

struct StyleCase {
  const char* command;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its command;
// without it the struct would be printed as raw bytes.
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.command; }

class StartupNotesSession : public testing::TestWithParam<StyleCase> {};

// The map holds an old note at the top level and another inside a symbol, so a removal that stops
// at the top level fails here.
TEST_P(StartupNotesSession, ReplacesOldNotesAtEveryDepthWithOneOpenMacro) {
  const StyleCase& c = GetParam();
  const SavedRun r = RunOnDrawing(std::string("startup-") + c.command, kMap, std::string(c.command) + "\n");
  ExpectCleanRun(r.session);
  ASSERT_FALSE(r.saved.is_discarded()) << r.session.output;
  const json& top = r.saved["entities"];
  // The old OnOpenMacro stood before Legend. Finding it after Legend shows that the old note was
  // removed and a new one appended, not that its text was edited in place.
  EXPECT_EQ(NoteNames(top), (std::vector<std::string>{"Legend", "OnOpenMacro"}));
  EXPECT_EQ(top.back()["text"], c.text);
  // The symbol moved from index 2 to 1 when the first note went. Its Template note must be gone
  // too, while its geometry stays as the only child.
  EXPECT_TRUE(NoteNames(top[1]["children"]).empty());
  EXPECT_EQ(top[1]["children"].size(), 1u);
}

// The last argument ends each test's name with its command, such as CN. These suffixes must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Styles, StartupNotesSession,
                         testing::Values(StyleCase{"CN", kCastle}, StyleCase{"TN", kTemple}, StyleCase{"CITN", kCit},
                                         StyleCase{"WM", kWw2}),
                         [](const auto& info) { return std::string(info.param.command); });

// A plain TEST that shares only the suite name with the fixture above. The parameterized cases
// register under Styles/StartupNotesSession, so a filter on StartupNotesSession.* selects this
// test alone.
TEST(StartupNotesSession, OnlyWmMovesCoastLinesAndRewritesSettings) {
  // From Legend on, an entity's index here is one above its index in the saved drawing, because
  // the note at 0 is removed: original[7] is compared with top[6].
  const json original = json::parse(kMap)["entities"];
  // CN is the control: it also replaces the notes, but must leave the lines and settings
  // untouched.
  for (const char* command : {"CN", "WM"}) {
    SCOPED_TRACE(command);
    const SavedRun r = RunOnDrawing(std::string("coast-") + command, kMap, std::string(command) + "\n");
    ExpectCleanRun(r.session);
    ASSERT_FALSE(r.saved.is_discarded()) << r.session.output;
    const json& top = r.saved["entities"];
    const bool ww2 = std::string(command) == "WM";
    // top level after the removal: symbol, four lines, two settings, the new note
    ASSERT_EQ(top.size(), 9u) << top.dump(1);
    // The only top-level line that meets all three conditions, so WM moves it from layer 4 to 1,
    // the map's BACKGROUND. Each of the next three lines fails exactly one condition.
    EXPECT_EQ(top[2]["layer"], ww2 ? 1 : 4);  // kind 3, COAST/SEA, 78
    EXPECT_EQ(top[3]["layer"], 4);            // byte +7 is 77
    EXPECT_EQ(top[4]["layer"], 2);            // another layer
    EXPECT_EQ(top[5]["layer"], 4);            // kind 2
    // This line meets the same three conditions, yet keeps its layer under both commands. It was
    // child 1 and is now child 0, since the Template note before it was removed.
    EXPECT_EQ(top[1]["children"][0], original[2]["children"][1]);  // inside a symbol: not visited
    const json& first = top[6];
    const json& second = top[7];
    // Whole records are compared for CN, which also rules out an added patch key.
    if (!ww2) {
      EXPECT_EQ(first, original[7]);
      EXPECT_EQ(second, original[8]);
      continue;
    }
    // Pointers avoid the copies a list of json values would make. The records start from different
    // values, one of them with empty texts, and must end up alike.
    for (const json* s : {&first, &second}) {
      EXPECT_EQ((*s)["styleCode"], "WW2IA");
      EXPECT_EQ((*s)["styleValue"], 1.0);
      EXPECT_EQ((*s)["namePattern"], "TEXT*");
    }
    EXPECT_EQ(first["perUnitValues"], original[7]["perUnitValues"]);
    // "CASTLE3D" became "WW2IA", NUL, then the old "3D" and its NUL
    EXPECT_EQ(first["patch"], json::parse(R"([{"at": 105, "hex": "3344"}])"));
    // The second record's code was empty, so nothing outlasts the new one. In the first, WW2IA and
    // its NUL cover indexes 0 to 5 of CASTLE3D, and indexes 6 and 7 keep 0x33 and 0x44.
    EXPECT_FALSE(second.contains("patch"));
  }
}

TEST(DrawingFilesSession, SampleDrawingsLoadAsTheyAreWritten) {
  // All three must hold JSON whatever their extension, since the test parses each file itself.
  for (const char* name : {"castle-map.json", "castle-template.fct", "castle-symbols.fsc"}) {
    SCOPED_TRACE(name);
    const std::string path = e2e::SourcePath(std::string("samples/drawings/") + name);
    const e2e::Session s = e2e::RunHost("OPEN " + path + "\nDUMP\n");
    ExpectCleanRun(s);
    const auto files = s.Named("file");
    ASSERT_EQ(files.size(), 1u) << s.output;
    EXPECT_EQ(files[0]["ok"], true) << s.output;
    ASSERT_EQ(s.Count("drawing"), 1);
    // The whole document is compared, not just its entities, so a top-level key lost or added on
    // loading fails too.
    EXPECT_EQ(s.Named("drawing")[0]["document"], json::parse(e2e::ReadFile(path)));
  }
}

TEST(DrawingFilesSession, SampleScriptRunsOnTheCastleMap) {
  const TempFolder folder("sample-script");
  const std::string out = folder.Path("castle-out.json");
  const e2e::Session s = e2e::RunHost(e2e::ReadFile(e2e::SourcePath("samples/startup-notes.script")),
                                      {"--open", e2e::SourcePath("samples/drawings/castle-map.json"), "--save", out});
  ExpectCleanRun(s);
  ASSERT_EQ(s.Count("message"), 1);
  EXPECT_EQ(s.Named("message")[0]["text"], "Symbol Count: 2\nVaricolor Count: 1");
  const json saved = json::parse(e2e::ReadFile(out));
  // The option saves after the script has ended, so equality with the script's own dump means
  // nothing changed the drawing in between.
  EXPECT_EQ(saved, s.Named("drawing")[0]["document"]);
  EXPECT_EQ(NoteNames(saved["entities"]), (std::vector<std::string>{"Description", "Copyright", "OnOpenMacro"}));
  EXPECT_EQ(saved["entities"].back()["text"], kWw2);
}

TEST(DrawingFilesSession, OpenAndSaveFailuresLeaveTheDrawingAlone) {
  const TempFolder folder("open-save");
  const std::string good = folder.Path("good.json");
  const std::string notDrawing = folder.Path("picture.png");
  e2e::WriteFile(good, kSymbols);
  e2e::WriteFile(notDrawing, std::string("\x89PNG\r\n\x1a\n", 8));
  // The first OPEN also covers a quoted path followed by spaces. The last SAVE has no path and has
  // to fall back on the open drawing's own file.
  const e2e::Session s = e2e::RunHost("OPEN \"" + good + "\"  \nOPEN " + notDrawing + "\nOPEN " + folder.root() +
                                      "\\missing.json\nSAVE " + folder.root() + "\\no\\such\\folder.json\nSAVE\nDUMP\n");
  // A refused OPEN or SAVE is reported in its file event only: it is no violation and leaves the
  // exit code at 0.
  ExpectCleanRun(s);
  const auto files = s.Named("file");
  ASSERT_EQ(files.size(), 5u) << s.output;
  std::vector<bool> ok;
  for (const json& f : files) ok.push_back(f["ok"]);
  // The final true also shows that the failed SAVE did not become the new default target, as a
  // bare SAVE would then have failed as well.
  EXPECT_EQ(ok, (std::vector<bool>{true, false, false, false, true}));
  EXPECT_EQ(files[1]["why"],
            "not a stand-in drawing: the file is not JSON: line 1, column 1: syntax error while parsing value - "
            "invalid literal");
  EXPECT_EQ(files[2]["why"], "there is no such file");
  // the open drawing is still the first one, and SAVE wrote it back where it came from
  EXPECT_EQ(s.Named("drawing")[0]["document"]["entities"], json::parse(kSymbols)["entities"]);
  EXPECT_EQ(json::parse(e2e::ReadFile(good))["entities"], json::parse(kSymbols)["entities"]);
}

TEST(DrawingFilesSession, OptionsRefuseWhatTheyCannotDo) {
  const TempFolder folder("options");
  const std::string notDrawing = folder.Path("notes.txt");
  e2e::WriteFile(notDrawing, "just text");
  // An input that cannot be opened stops the run before the script: exit code 2, and no message
  // from SYMCOUNT.
  const e2e::Session cannotOpen = e2e::RunHost("SYMCOUNT\n", {"--open", notDrawing});
  EXPECT_EQ(cannotOpen.exitCode, 2);
  EXPECT_EQ(cannotOpen.Count("message"), 0);

  // The folder named missing is never created, so the write at the end of the run has nowhere to
  // go and the exit code becomes 4.
  const e2e::Session cannotSave = e2e::RunHost("SYMCOUNT\n", {"--save", folder.Path("missing\\out.json")});
  EXPECT_EQ(cannotSave.exitCode, 4) << cannotSave.output;
  const auto files = cannotSave.Named("file");
  ASSERT_EQ(files.size(), 1u);
  // The option reports through the same kind of event as the SAVE command; the call field tells
  // them apart.
  EXPECT_EQ(files[0]["call"], "--save");
  EXPECT_EQ(files[0]["ok"], false);
}

}  // namespace
