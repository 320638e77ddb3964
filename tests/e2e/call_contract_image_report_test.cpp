// The call contracts of AN and of IR, IRD, IRM and IRDM (e2e/call_contract.h says how the calls
// are held).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/call_contract.h"
#include "e2e/checks.h"
#include "e2e/session.h"
#include "temp_folder.h"

namespace call_contract {
namespace {

using e2e::ExpectCleanRun;

// ---------------------------------------------------------------------------------------------
// AN, with the image report's text mode inside it.

// Add-ons and files shared by AN and the image report. "Accents" claims names that begin with
// @Bitmaps\ and the byte 0xC9; "Zulu Pack" claims only a missing file.
const std::string kConfig =
    "<ImageReport>\n"
    "  <addon name=\"Campaign Cartographer 3+\"><prefix>@Bitmaps\\Base\\</prefix><prefix>@Bitmaps\\Textures\\</prefix></addon>\n"
    "  <addon name=\"Harbour\"><prefix>@Symbols\\Harbour\\</prefix></addon>\n"
    "  <addon name=\"Accents\"><prefix>@Bitmaps\\\xC9</prefix></addon>\n"
    "  <addon name=\"Zulu Pack\"><prefix>@Bitmaps\\Own\\Zu</prefix></addon>\n"
    "</ImageReport>\n";
const char* const kFiles[] = {"Bitmaps\\Base\\Top.png",     "Bitmaps\\Base\\Over.png",   "Symbols\\Harbour\\Crane.png",
                              "Bitmaps\\Own\\Zeta.png",     "Bitmaps\\Textures\\Sand.png", "Bitmaps\\Ice\\Berg.png",
                              "Bitmaps\\Own\\Nope.png"};

TempFolder DataFolder(const std::string& test) {
  TempFolder data(test + "-data");
  data.File("ImageReport.xml", kConfig);
  for (const char* f : kFiles) data.File(f, "image");
  return data;
}

// The report runs once the old notes are gone and the new ones are there: the removed Template
// note's fill style 5 (Accents' file) no longer counts, the new notes' current fill style 9 (a
// file of Zulu Pack's) does.
const char* const kAtlasDrawing = R"({
  "fcw32Drawing": 1,
  "fillStyles": {"entries": [
    {"type": "bitmap", "style": 5, "sizeX": 8, "sizeY": 8, "file": "@Bitmaps\\\u00c9toile.png"},
    {"type": "bitmap", "style": 9, "sizeX": 8, "sizeY": 8, "file": "@Bitmaps\\Own\\Zulu9.png"}
  ]},
  "entities": [
    {"type": "note", "name": "Template", "text": "from the template", "fillStyle": 5},
    {"type": "symbol", "children": [
      {"type": "note", "name": "Map Style", "text": "Harbour"},
      {"type": "image", "path": "@Symbols\\Harbour\\Crane.png"}
    ]},
    {"type": "note", "name": "OnOpenMacro", "text": "MENUS Harbour\r\n"},
    {"type": "note", "name": "\u00c3opyright", "text": "stays"},
    {"type": "note", "name": "Legend", "text": "kept", "children": [{"type": "note", "name": "Copyrights", "text": "c"}]}
  ]
})";

TEST(CallContract, AtlasNotes) {
  const TracedRun r = RunTraced("atlas", kAtlasDrawing, "SETTINGS 2 9\nAN\n", {"--data", DataFolder("atlas").root()});
  ExpectCleanRun(r.session);
  const std::string licence = std::string("This map is licenced for personal use only.\r\n") +
                              "All rights belong to the original author.\r\n\r\nSee " + XPTOOLS_CONFIGURED_SITE_ADDRESS +
                              "/License for details.\r\n";
  std::vector<json> expected = {Walk(0, "$remove", kWalkList),
                                Erase("0"),
                                SubList("1", "$s1"),
                                Walk("$s1", "$remove", kWalkList),
                                Erase("1.0"),
                                SubList("1.1"),
                                SubList("2"),
                                SubList("3"),
                                SubList("4", "$s4"),
                                Walk("$s4", "$remove", kWalkList),
                                Erase("4.0")};
  expected += AppendedNote(0, "Contact Information", "", 2, 9);
  expected += AppendedNote(0, "Copyright", licence, 2, 9);
  expected += AppendedNote(0, "Description", "", 2, 9);
  // The report in text mode: the configuration, the used fill styles (top level only), the fill
  // style table, the walk for images at every depth, each reference tested on disk.
  expected += {FullName("@ImageReport.xml"),
               Walk(0, "$mark", kWalkList, "*"),
               FillTable(),
               Walk(0, "$collect", kWalkList, "$images"),
               SubList("1", "$s1"),
               Walk("$s1", "$collect", kWalkList, "$images"),
               SubList("1.1"),
               SubList("2"),
               SubList("3"),
               SubList("4", "$s4"),
               Walk("$s4", "$collect", kWalkList, "$images"),
               SubList("5"),
               SubList("6"),
               SubList("7"),
               FullName("@Bitmaps\\Own\\Zulu9.png"),
               FullName("@Symbols\\Harbour\\Crane.png")};
  expected += AppendedNote(0, "Products Required", "Campaign Cartographer 3+\r\nHarbour\r\nZulu Pack\r\n", 2, 9);
  expected.push_back(End());
  Matcher m;
  ExpectCalls(CallsOf(r.session, "AN"), expected, m);
  if (!HasFailure()) {
    EXPECT_NE(m.Value("$remove"), m.Value("$collect"));
    EXPECT_NE(m.Value("$mark"), m.Value("$collect"));
  }
}

// ---------------------------------------------------------------------------------------------
// IR, IRD, IRM and IRDM.

// Fill styles 2047 (the highest the report matches) and 2048 (past it) used at the top level;
// style 7 only inside a symbol. Found: Top (2047), Crane (in the symbol), Zeta, Sand (texture),
// Berg (no add-on: its 'I' is not Accents' 0xC9). Missing: Zulu (Zulu Pack), Eclair with an
// accented E, which sorts after Zulu. "Displac" with a final 0xE5 is no texture effect.
const char* const kReportDrawing = R"({
  "fcw32Drawing": 1,
  "fillStyles": {"entries": [
    {"type": "bitmap", "style": 2047, "sizeX": 8, "sizeY": 8, "file": "@Bitmaps\\Base\\Top.png"},
    {"type": "bitmap", "style": 2048, "sizeX": 8, "sizeY": 8, "file": "@Bitmaps\\Base\\Over.png"},
    {"type": "other", "kind": 1, "style": 5, "length": 12},
    {"type": "bitmap", "style": 7, "sizeX": 8, "sizeY": 8, "file": "@Bitmaps\\Base\\Deep.png"}
  ]},
  "entities": [
    {"type": "geometry", "kind": 2, "points": [[0, 0]], "fillStyle": 2047},
    {"type": "geometry", "kind": 2, "points": [[0, 0]], "fillStyle": 2048},
    {"type": "geometry", "kind": 2, "points": [[0, 0]], "fillStyle": 5},
    {"type": "symbol", "children": [
      {"type": "image", "path": "@Symbols\\Harbour\\Crane.png"},
      {"type": "geometry", "kind": 2, "points": [[1, 1]], "fillStyle": 7}
    ]},
    {"type": "image", "path": "@Bitmaps\\Own\\Zeta.png"},
    {"type": "image", "path": "@Bitmaps\\Own\\Zulu.png"},
    {"type": "image", "path": "@Bitmaps\\Own\\\u00c9clair.png"},
    {"type": "effect", "name": "Displace", "params": [1, 0, 1], "texturePath": "@Bitmaps\\Textures\\Sand.png"},
    {"type": "effect", "name": "Displac\u00e5", "params": [1, 0, 1], "texturePath": "@Bitmaps\\Own\\Nope.png"},
    {"type": "image", "path": "@Bitmaps\\Ice\\Berg.png"}
  ]
})";

TEST(CallContract, ImageReports) {
  const std::string eclair = "  @Bitmaps\\Own\\\xC3\x89" "clair.png";  // the transcript's UTF-8 for 0xC9
  const std::vector<json> sections = {Line("\r\nUnknown:"), Line("  @Bitmaps\\Ice\\Berg.png"),
                                      Line("  @Bitmaps\\Own\\Zeta.png"), Line("\r\nMissing:"),
                                      Line("  @Bitmaps\\Own\\Zulu.png"), Line(eclair)};
  struct Case {
    const char* command;
    std::vector<json> addonLines;
  };
  const Case cases[] = {
      {"IR", {Line("Campaign Cartographer 3+"), Line("Harbour")}},
      {"IRD",
       {Line("Campaign Cartographer 3+"), Line("  @Bitmaps\\Base\\Top.png"), Line("  @Bitmaps\\Textures\\Sand.png"),
        Line("Harbour"), Line("  @Symbols\\Harbour\\Crane.png")}},
      {"IRM", {Line("Campaign Cartographer 3+"), Line("Harbour"), Line("Zulu Pack")}},
      {"IRDM",
       {Line("Campaign Cartographer 3+"), Line("  @Bitmaps\\Base\\Top.png"), Line("  @Bitmaps\\Textures\\Sand.png"),
        Line("Harbour"), Line("  @Symbols\\Harbour\\Crane.png"), Line("Zulu Pack"), Line("  @Bitmaps\\Own\\Zulu.png")}},
  };
  const TempFolder data = DataFolder("report");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const TracedRun r = RunTraced(std::string("report-") + c.command, kReportDrawing, std::string(c.command) + "\n",
                            {"--data", data.root()});
    ExpectCleanRun(r.session);
    std::vector<json> expected = {FullName("@ImageReport.xml"),
                                  Walk(0, "$mark", kWalkList, "*"),
                                  FillTable(),
                                  Walk(0, "$collect", kWalkList, "$images"),
                                  SubList("0"),
                                  SubList("1"),
                                  SubList("2"),
                                  SubList("3", "$s3"),
                                  Walk("$s3", "$collect", kWalkList, "$images"),
                                  SubList("3.0"),
                                  SubList("3.1"),
                                  SubList("4"),
                                  SubList("5"),
                                  SubList("6"),
                                  SubList("7"),
                                  SubList("8"),
                                  SubList("9"),
                                  FullName("@Bitmaps\\Base\\Top.png"),
                                  FullName("@Symbols\\Harbour\\Crane.png"),
                                  FullName("@Bitmaps\\Own\\Zeta.png"),
                                  FullName("@Bitmaps\\Own\\Zulu.png"),
                                  FullName("@Bitmaps\\Own\\\xC3\x89" "clair.png"),
                                  FullName("@Bitmaps\\Textures\\Sand.png"),
                                  FullName("@Bitmaps\\Ice\\Berg.png"),
                                  Call("_TextWin", {{"record", {{"size", 96}, {"title", "Image Report"}, {"callback", "$window"}}}})};
    expected += c.addonLines;
    expected += sections;
    // The host shows the window once the command has ended, through the window's callback.
    expected += {End(), Call("TWRcvInit"), Message("\n", kModeWindow), Call("TWRcvEnd"),
                 Call("HelperSetCarry", {{"carry", 0}})};
    ExpectCalls(CallsOf(r.session, c.command), expected);
  }
}

}  // namespace
}  // namespace call_contract
