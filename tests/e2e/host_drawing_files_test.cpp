// The stand-in's own drawing file handling end to end (OPEN, SAVE, DUMP, --open, --save) and the
// bundled sample drawings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "e2e/checks.h"
#include "e2e/session.h"
#include "e2e/symbols_drawing.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;

using expected::kWw2;

using e2e::ExpectCleanRun;
using e2e::kSymbols;
using e2e::NoteNames;

TEST(DrawingFilesSession, SampleDrawingsLoadAsTheyAreWritten) {
  for (const char* name : {"castle-map.json", "castle-template.fct", "castle-symbols.fsc"}) {
    SCOPED_TRACE(name);
    const std::string path = e2e::SourcePath(std::string("samples/drawings/") + name);
    const e2e::Session s = e2e::RunHost("OPEN " + path + "\nDUMP\n");
    ExpectCleanRun(s);
    const auto files = s.Named("file");
    // OPEN accounts for the one file event; DUMP reports through a drawing event instead.
    ASSERT_EQ(files.size(), 1u) << s.output;
    EXPECT_EQ(files[0]["ok"], true) << s.output;
    ASSERT_EQ(s.Count("drawing"), 1);
    // Both sides are parsed, so layout and key order in the sample do not matter, but a field lost
    // or added on loading does.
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
  // This holds only if the script's dump comes after its last change to the drawing, since --save
  // must write the same state.
  EXPECT_EQ(saved, s.Named("drawing")[0]["document"]);
  EXPECT_EQ(NoteNames(saved["entities"]), (std::vector<std::string>{"Description", "Copyright", "OnOpenMacro"}));
  // The names checked above put OnOpenMacro last, so back() is that note.
  EXPECT_EQ(saved["entities"].back()["text"], kWw2);
}

TEST(DrawingFilesSession, OpenAndSaveFailuresLeaveTheDrawingAlone) {
  const TempFolder folder("open-save");
  const std::string good = folder.Path("good.json");
  const std::string notDrawing = folder.Path("picture.png");
  e2e::WriteFile(good, kSymbols);
  e2e::WriteFile(notDrawing, std::string("\x89PNG\r\n\x1a\n", 8));
  // The quotes and trailing spaces of the first OPEN are not part of its path. The second SAVE
  // names no file, so it goes to the one the drawing was opened from. DUMP comes last to show the
  // drawing after all the failures.
  const e2e::Session s = e2e::RunHost("OPEN \"" + good + "\"  \nOPEN " + notDrawing + "\nOPEN " + folder.root() +
                                      "\\missing.json\nSAVE " + folder.root() + "\\no\\such\\folder.json\nSAVE\nDUMP\n");
  ExpectCleanRun(s);
  const auto files = s.Named("file");
  ASSERT_EQ(files.size(), 5u) << s.output;
  std::vector<bool> ok;
  for (const json& f : files) ok.push_back(f["ok"]);
  // In script order: good.json opens, the PNG and the missing file do not, the save into a missing
  // folder fails, and the bare SAVE works.
  EXPECT_EQ(ok, (std::vector<bool>{true, false, false, false, true}));
  EXPECT_EQ(files[1]["why"],
            "not a stand-in drawing: the file is not JSON: line 1, column 1: syntax error while parsing value - "
            "invalid literal");
  EXPECT_EQ(files[2]["why"], "there is no such file");
  // the open drawing is still the first one, and SAVE wrote it back where it came from
  EXPECT_EQ(s.Named("drawing")[0]["document"]["entities"], json::parse(kSymbols)["entities"]);
  // The entities are compared after parsing, so a different text layout in the saved file does not
  // fail the test.
  EXPECT_EQ(json::parse(e2e::ReadFile(good))["entities"], json::parse(kSymbols)["entities"]);
}

TEST(DrawingFilesSession, OptionsRefuseWhatTheyCannotDo) {
  const TempFolder folder("options");
  const std::string notDrawing = folder.Path("notes.txt");
  e2e::WriteFile(notDrawing, "just text");
  // A drawing that cannot be opened ends the run with status 2, and no message from SYMCOUNT may
  // appear.
  const e2e::Session cannotOpen = e2e::RunHost("SYMCOUNT\n", {"--open", notDrawing});
  EXPECT_EQ(cannotOpen.exitCode, 2);
  EXPECT_EQ(cannotOpen.Count("message"), 0);

  // The folder "missing" is never created, so the save has nowhere to go. That gives status 4,
  // distinct from the 2 of a failed --open.
  const e2e::Session cannotSave = e2e::RunHost("SYMCOUNT\n", {"--save", folder.Path("missing\\out.json")});
  EXPECT_EQ(cannotSave.exitCode, 4) << cannotSave.output;
  const auto files = cannotSave.Named("file");
  ASSERT_EQ(files.size(), 1u);
  // The option's save is reported as a file event too, with the option itself as its call.
  EXPECT_EQ(files[0]["call"], "--save");
  EXPECT_EQ(files[0]["ok"], false);
}

}  // namespace
