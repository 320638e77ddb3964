// IR, IRD, IRM, IRDM and AN end to end: the stand-in host opens a drawing file and runs the real
// XPTools.dll against a data folder that the test builds (or the bundled samples).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "e2e/checks.h"
#include "e2e/session.h"
#include "expected_texts.h"
#include "readers.h"
#include "temp_folder.h"

namespace {

using e2e::Errors;
using expected::kConfigError;
constexpr char kSiteNotice[] =
    "This map is licenced for personal use only.\r\nAll rights belong to the original author.\r\n\r\nSee ";

// The order of the add-ons here is the order in which the expected reports list them. "Never Used"
// claims only Cobbles.png, which the drawing uses as a fill inside the symbol and nowhere else, so
// its name turning up in a report would mean that fills inside symbols are counted.
const char* const kConfig =
    "<ImageReport>\n"
    "  <addon name=\"Campaign Cartographer 3+\"><prefix>@Bitmaps\\Tiles\\Base\\</prefix>"
    "<prefix>@Bitmaps\\Textures\\</prefix></addon>\n"
    "  <addon name=\"Harbour Builder\"><prefix>@Bitmaps\\Tiles\\Harbour\\</prefix><prefix>@Symbols\\Harbour\\</prefix></addon>\n"
    "  <addon name=\"Frostlands\"><prefix>@Bitmaps\\Frost\\</prefix></addon>\n"
    "  <addon name=\"Never Used\"><prefix>@Bitmaps\\Roads\\</prefix></addon>\n"
    "</ImageReport>\n";

// Found: Grass (fill 3, CC3+), Pier (fill 4, Harbour Builder), Crane (inside a symbol, Harbour
// Builder), Parchment (texture, backslash form, CC3+), Cliffs (unknown, referenced twice).
// Missing: Ice Floe (Frostlands), Lighthouse (no add-on). Cobbles' style 9 is used only inside
// the symbol, so it is no reference at all.
const char* const kDrawing = R"({
  "fcw32Drawing": 1,
  "fillStyles": {"entries": [
    {"type": "bitmap", "style": 3, "sizeX": 32, "sizeY": 32, "file": "@Bitmaps\\Tiles\\Base\\Grass.png"},
    {"type": "bitmap", "style": 4, "sizeX": 16, "sizeY": 16, "file": "@Bitmaps\\Tiles\\Harbour\\Pier.png"},
    {"type": "bitmap", "style": 9, "sizeX": 8, "sizeY": 8, "file": "@Bitmaps\\Roads\\Cobbles.png"}
  ]},
  "entities": [
    {"type": "note", "name": "Template", "text": "from the template"},
    {"type": "note", "name": "OnOpenMacro", "text": "MENUS Harbour\r\n"},
    {"type": "note", "name": "OnNewMacro", "text": "MENUS Harbour\r\n"},
    {"type": "note", "name": "copyright", "text": "mine"},
    {"type": "note", "name": "Description of the coast", "text": "rocky"},
    {"type": "geometry", "kind": 2, "points": [[0, 0], [400, 0], [400, 300]], "fillStyle": 3},
    {"type": "geometry", "kind": 2, "points": [[300, 120], [380, 120], [380, 140]], "fillStyle": 4},
    {"type": "symbol", "children": [
      {"type": "image", "path": "@Symbols\\Harbour\\Crane.png"},
      {"type": "geometry", "kind": 2, "points": [[1, 1]], "fillStyle": 9},
      {"type": "note", "name": "Map Style", "text": "Harbour"}
    ]},
    {"type": "image", "path": "@Bitmaps\\Own\\Cliffs.png"},
    {"type": "image", "path": "@Bitmaps\\Frost\\Ice Floe.png"},
    {"type": "image", "path": "C:\\Maps\\Coast\\Lighthouse.png"},
    {"type": "effect", "name": "Texturize", "params": [1, 0.5], "texturePath": "@\\Bitmaps\\Textures\\Parchment.png"},
    {"type": "effect", "name": "texturize", "params": [1], "texturePath": "@Bitmaps\\Own\\Ignored.png"},
    {"type": "image", "path": "@Bitmaps\\Own\\Cliffs.png"}
  ]
})";

// Everything the drawing names except Ice Floe and Lighthouse, which have to stay absent to be
// reported as missing. Ignored.png and Cobbles.png are created on purpose: neither belongs in a
// report, and because both exist on disk, their absence there cannot be put down to a missing
// file.
const char* const kFound[] = {"Bitmaps\\Tiles\\Base\\Grass.png", "Bitmaps\\Tiles\\Harbour\\Pier.png",
                              "Symbols\\Harbour\\Crane.png", "Bitmaps\\Textures\\Parchment.png",
                              "Bitmaps\\Own\\Cliffs.png", "Bitmaps\\Own\\Ignored.png", "Bitmaps\\Roads\\Cobbles.png"};

// The tail that all four report commands share. Cliffs stands here twice because the drawing
// refers to it twice, so duplicates are kept. This constant has to stay above the four that append
// it: strings in one source file are initialised in the order of their definition.
const std::string kUnknownAndMissing =
    "\r\nUnknown:\r\n  @Bitmaps\\Own\\Cliffs.png\r\n  @Bitmaps\\Own\\Cliffs.png\r\n"
    "\r\nMissing:\r\n  @Bitmaps\\Frost\\Ice Floe.png\r\n  C:\\Maps\\Coast\\Lighthouse.png\r\n";

// Names only: an add-on is listed once at least one of its files is found. Frostlands is left out,
// since its single file is missing.
const std::string kIR = "Campaign Cartographer 3+\r\nHarbour Builder\r\n" + kUnknownAndMissing;
// The detailed form puts the files under their add-on, spelled as in the drawing: Parchment keeps
// its "@\\" although the configured prefix has no backslash after the "@".
const std::string kIRD =
    "Campaign Cartographer 3+\r\n  @Bitmaps\\Tiles\\Base\\Grass.png\r\n  @\\Bitmaps\\Textures\\Parchment.png\r\n"
    "Harbour Builder\r\n  @Bitmaps\\Tiles\\Harbour\\Pier.png\r\n  @Symbols\\Harbour\\Crane.png\r\n" +
    kUnknownAndMissing;
// With missing files counted as well, Frostlands joins the list because of Ice Floe. That file
// still appears under Missing, so the tail is the same as for IR.
const std::string kIRM = "Campaign Cartographer 3+\r\nHarbour Builder\r\nFrostlands\r\n" + kUnknownAndMissing;
// Both variations together: Ice Floe is listed twice, once under Frostlands and once under
// Missing.
const std::string kIRDM =
    "Campaign Cartographer 3+\r\n  @Bitmaps\\Tiles\\Base\\Grass.png\r\n  @\\Bitmaps\\Textures\\Parchment.png\r\n"
    "Harbour Builder\r\n  @Bitmaps\\Tiles\\Harbour\\Pier.png\r\n  @Symbols\\Harbour\\Crane.png\r\n"
    "Frostlands\r\n  @Bitmaps\\Frost\\Ice Floe.png\r\n" +
    kUnknownAndMissing;

using readers::Note;
using readers::Notes;

// googletest builds a new fixture object for each test, so each one starts with its own folder_. A
// test calls BuildData first and Run afterwards, since the host reads the data folder while it
// runs.
class ImageReportSession : public testing::Test {
 protected:
  void WriteData(const std::string& relative, const std::string& bytes) { folder_.File("data\\" + relative, bytes); }
  // A null config leaves ImageReport.xml out altogether, which is how the test without a
  // configuration gets its error. The images hold just four bytes each, so the expected reports
  // rest on the files being present and not on a picture that can be decoded.
  void BuildData(const char* config) {
    if (config) WriteData("ImageReport.xml", config);
    for (const char* f : kFound) WriteData(f, "\x89PNG");
  }
  std::string Drawing() { return folder_.File("harbour.json", kDrawing); }
  // Writes the drawing again for each run, next to the data folder and not in it, then starts the
  // host with both.
  e2e::Session Run(const std::string& script) {
    return e2e::RunHost(script, {"--no-window", "--data", folder_.Folder("data"), "--open", Drawing()});
  }

  // Returns the texts in the order Named gives them, so comparing the whole vector checks the
  // order of the reports as well as their wording. The checks inside are non-fatal: a wrong title
  // is recorded and the texts are still collected.
  static std::vector<std::string> WindowTexts(const e2e::Session& s) {
    std::vector<std::string> out;
    for (const auto& w : s.Named("window")) {
      EXPECT_EQ(w["title"], "Image Report");
      EXPECT_EQ(w["received"], "\n");
      out.push_back(w["text"]);
    }
    return out;
  }

  TempFolder folder_;
};

TEST_F(ImageReportSession, AllFiveCommandsOnOneMap) {
  BuildData(kConfig);
  // DUMP comes last so that the drawing it prints already holds the changes made by AN.
  const e2e::Session s = Run("IR\nIRD\nIRM\nIRDM\nAN\nDUMP\n");
  e2e::ExpectCleanRun(s);
  EXPECT_EQ(WindowTexts(s), (std::vector<std::string>{kIR, kIRD, kIRM, kIRDM}));  // AN opens none
  EXPECT_TRUE(Errors(s).empty());
  EXPECT_EQ(s.Count("cmdend"), 5);

  const auto drawings = s.Named("drawing");
  ASSERT_EQ(drawings.size(), 1u) << s.output;
  const nlohmann::json& entities = drawings[0]["document"]["entities"];
  const std::vector<Note> notes = Notes(entities);
  ASSERT_EQ(notes.size(), 6u) << entities.dump(1);
  EXPECT_EQ(notes[0], (Note{"OnOpenMacro", "MENUS Harbour\r\n"}));
  EXPECT_EQ(notes[1], (Note{"copyright", "mine"}));
  EXPECT_EQ(notes[2], (Note{"Contact Information", ""}));
  EXPECT_EQ(notes[3].name, "Copyright");
  // The site address is the one the build was configured with (the CMake cache variable).
  EXPECT_EQ(notes[3].text, std::string(kSiteNotice) + XPTOOLS_CONFIGURED_SITE_ADDRESS + "/License for details.\r\n");
  EXPECT_EQ(notes[4], (Note{"Description", ""}));
  // The same three names as in the IRM report: a product is required even when its file is missing
  // on this machine.
  EXPECT_EQ(notes[5], (Note{"Products Required", "Campaign Cartographer 3+\r\nHarbour Builder\r\nFrostlands\r\n"}));
  // The four new notes stand at the very end of the drawing, after the last image. The index is
  // unsigned, so the subtraction relies on there being at least four entities.
  for (std::size_t i = entities.size() - 4; i < entities.size(); ++i) EXPECT_EQ(entities[i]["type"], "note");
  // The template note inside the symbol is gone; the symbol's image stays.
  int symbols = 0;
  for (const auto& e : entities) {
    if (e["type"] == "symbol") {
      ++symbols;
      EXPECT_TRUE(Notes(e["children"]).empty()) << e.dump();
      int images = 0;
      for (const auto& child : e["children"]) images += child["type"] == "image";
      EXPECT_EQ(images, 1) << e.dump();
    }
  }
  // Without this count the checks in the loop would pass unnoticed if the symbol itself had
  // vanished.
  EXPECT_EQ(symbols, 1) << entities.dump(1);
}

// The second AN has to replace the four notes of the first. If it merely added its own, ten names
// would come back instead of six.
TEST_F(ImageReportSession, AnTwiceKeepsOneSetOfNotes) {
  BuildData(kConfig);
  const e2e::Session s = Run("AN\nAN\nDUMP\n");
  e2e::ExpectCleanRun(s);
  const auto drawings = s.Named("drawing");
  ASSERT_EQ(drawings.size(), 1u) << s.output;
  std::vector<std::string> names;
  for (const Note& n : Notes(drawings[0]["document"]["entities"])) names.push_back(n.name);
  EXPECT_EQ(names, (std::vector<std::string>{"OnOpenMacro", "copyright", "Contact Information", "Copyright",
                                             "Description", "Products Required"}));
}

// With no add-on to claim them, the four files that belonged to one move to Unknown, behind the
// two Cliffs entries. IRDM and AN each report the configuration error, hence two errors, and AN
// still writes its product note, with an empty text.
TEST_F(ImageReportSession, WithoutConfigurationEveryCommandStillRuns) {
  BuildData(nullptr);
  const e2e::Session s = Run("IRDM\nAN\nDUMP\n");
  e2e::ExpectCleanRun(s);
  EXPECT_EQ(WindowTexts(s),
            std::vector<std::string>{"\r\nUnknown:\r\n  @Bitmaps\\Own\\Cliffs.png\r\n  @Bitmaps\\Own\\Cliffs.png\r\n"
                                     "  @Bitmaps\\Tiles\\Base\\Grass.png\r\n  @Bitmaps\\Tiles\\Harbour\\Pier.png\r\n"
                                     "  @Symbols\\Harbour\\Crane.png\r\n  @\\Bitmaps\\Textures\\Parchment.png\r\n"
                                     "\r\nMissing:\r\n  @Bitmaps\\Frost\\Ice Floe.png\r\n  C:\\Maps\\Coast\\Lighthouse.png\r\n"});
  EXPECT_EQ(Errors(s), (std::vector<std::string>{kConfigError, kConfigError}));  // once per run
  const auto drawings = s.Named("drawing");
  ASSERT_EQ(drawings.size(), 1u) << s.output;
  const std::vector<Note> notes = Notes(drawings[0]["document"]["entities"]);
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), (Note{"Products Required", ""}));
}

// An XML declaration in front of <ImageReport> leaves no add-ons, yet unlike a configuration file
// that is absent it raises no error.
TEST_F(ImageReportSession, DeclarationAheadOfTheContainerGivesAnEmptyTableQuietly) {
  BuildData((std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + kConfig).c_str());
  const e2e::Session s = Run("IR\n");
  e2e::ExpectCleanRun(s);
  const auto windows = WindowTexts(s);
  ASSERT_EQ(windows.size(), 1u);
  // rfind with position 0 tests only the beginning of the text, so this says that no add-on name
  // comes before the Unknown heading.
  EXPECT_EQ(windows[0].rfind("\r\nUnknown:\r\n", 0), 0u) << windows[0];
  EXPECT_TRUE(Errors(s).empty());
}

// The bundled samples, as the demo runs them.
TEST(ImageReportSample, ShowsAllThreeKindsOfFile) {
  // Uses no fixture, as the sample folder already holds all the data. In this drawing Cliffs is
  // expected once, not twice as in the drawing above.
  const e2e::Session s = e2e::RunHost("IRD\n", {"--no-window", "--data", e2e::SourcePath("samples/data"), "--open",
                                                e2e::SourcePath("samples/harbour_town.json")});
  EXPECT_EQ(s.exitCode, 0) << s.output;
  const auto windows = s.Named("window");
  ASSERT_EQ(windows.size(), 1u) << s.output;
  EXPECT_EQ(windows[0]["text"],
            "Campaign Cartographer 3+\r\n  @Bitmaps\\Tiles\\Base\\Grass.png\r\n  @\\Bitmaps\\Textures\\Parchment.png\r\n"
            "Harbour Builder\r\n  @Bitmaps\\Tiles\\Harbour\\Pier.png\r\n  @Symbols\\Harbour\\Crane.png\r\n"
            "\r\nUnknown:\r\n  @Bitmaps\\Own\\Cliffs.png\r\n"
            "\r\nMissing:\r\n  @Bitmaps\\Frost\\Ice Floe.png\r\n  C:\\Maps\\Coast\\Lighthouse.png\r\n");
}

}  // namespace
