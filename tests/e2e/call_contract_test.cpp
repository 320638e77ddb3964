// Every command's whole sequence of host calls, end to end: fcw32.exe --trace runs the real
// XPTools.dll on a small drawing, and each command's `call` events are held, call by call, to
// what the command must ask of the host: the walks' lists, flag words and contexts, the records
// it erases and transforms, the notes it builds, the request and message records' words, the
// type words and texts. The words are written out here as the host knows them, not taken from
// the XP's headers, so a changed constant in the XP shows up as a failure.
//
// An expected call names its function and the fields that must match. A text "$name" stands for
// a value that the run decides (a callback's identity, a sub-list's handle, a buffer's address):
// its first use takes the value, every later use must see the same one. "*" is any value but
// null.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "e2e/checks.h"
#include "e2e/session.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;

using e2e::ExpectCleanRun;

// The host's words, as its API defines them.
constexpr std::uint32_t kWalkList = 0;           // the list itself, as the removal and report walks ask
constexpr std::uint32_t kWalkTransform = 0x800;  // SCALEDRAWING's geometry walk
constexpr std::uint32_t kWalkSpecials = 0x80000;  // SCALEDRAWING's effect and settings walks
constexpr std::uint32_t kWalkSymbols = 0x81000;  // SYMCOUNT's walks
constexpr std::uint32_t kTypeInt = 0x00000005;
constexpr std::uint32_t kTypeText = 0x05050000;
constexpr std::uint32_t kTypeLine = 0xFF050000;
constexpr std::uint32_t kRequestText = 2;
constexpr std::uint32_t kRequestFloat = 12;
constexpr std::uint32_t kFlagName = 0x1000;
constexpr std::uint32_t kFlagFileName = 0x80000;
constexpr int kModeWindow = 2;
constexpr int kModeInfo = 3;
constexpr int kModeError = 6;
constexpr std::uint32_t kLoadDrawing = 46;
constexpr std::uint32_t kFillStyleBlock = 7;
constexpr char kNoRest[] = "0000000000000000000000000000000000000000";  // bytes +29..+48 of a request

json Call(const char* function, json fields = json::object()) {
  fields["function"] = function;
  return fields;
}

// The calls of the run's first `command` event whose text is `command`: every call event after
// it up to the next script line (the window callback's calls included), without the unload.
std::vector<json> CallsOf(const e2e::Session& s, const std::string& command) {
  std::vector<json> calls;
  bool in = false;
  for (const json& e : s.events) {
    const std::string event = e.value("event", "");
    if (event == "command") {
      if (in) break;
      in = e.value("text", "") == command;
      continue;
    }
    if (in && event == "call" && e.value("function", "") != "_XPUnregCmd") calls.push_back(e);
  }
  return calls;
}

class Matcher {
 public:
  bool Match(const json& expected, const json& actual, const std::string& at, std::string& why) {
    if (expected.is_string()) {
      const std::string text = expected.get<std::string>();
      if (text == "*") return actual.is_null() ? Fail(at, "is null", why) : true;
      if (!text.empty() && text[0] == '$') {
        auto it = bound_.find(text);
        if (it == bound_.end()) {
          bound_[text] = actual;
          return true;
        }
        return it->second == actual ? true : Fail(at, "is " + actual.dump() + ", " + text + " was " + it->second.dump(), why);
      }
    }
    if (expected.is_object()) {
      if (!actual.is_object()) return Fail(at, "is " + actual.dump() + ", not an object", why);
      for (const auto& [key, value] : expected.items()) {
        if (!actual.contains(key)) return Fail(at + "." + key, "is missing", why);
        if (!Match(value, actual[key], at + "." + key, why)) return false;
      }
      return true;
    }
    if (expected.is_array()) {
      if (!actual.is_array() || actual.size() != expected.size())
        return Fail(at, "is " + actual.dump() + ", expected " + expected.dump(), why);
      for (std::size_t i = 0; i < expected.size(); ++i)
        if (!Match(expected[i], actual[i], at + "[" + std::to_string(i) + "]", why)) return false;
      return true;
    }
    return expected == actual ? true : Fail(at, "is " + actual.dump() + ", expected " + expected.dump(), why);
  }
  const json& Value(const std::string& name) const { return bound_.at(name); }

 private:
  static bool Fail(const std::string& at, const std::string& what, std::string& why) {
    why = at + " " + what;
    return false;
  }
  std::map<std::string, json> bound_;
};

std::string Listing(const std::vector<json>& calls) {
  std::string text;
  for (std::size_t i = 0; i < calls.size(); ++i) text += "  " + std::to_string(i) + ": " + calls[i].dump() + "\n";
  return text;
}

// Holds `actual` to `expected`, call by call; the matcher keeps what the "$" names took.
void ExpectCalls(const std::vector<json>& actual, const std::vector<json>& expected, Matcher& m) {
  const std::size_t n = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::string why;
    if (!m.Match(expected[i], actual[i], "call " + std::to_string(i), why)) {
      ADD_FAILURE() << why << "\nexpected: " << expected[i].dump() << "\nactual calls:\n" << Listing(actual);
      return;
    }
  }
  if (actual.size() != expected.size())
    ADD_FAILURE() << actual.size() << " calls, expected " << expected.size() << "; the first "
                  << n << " match\nexpected:\n" << Listing(expected) << "actual:\n" << Listing(actual);
}

void ExpectCalls(const std::vector<json>& actual, const std::vector<json>& expected) {
  Matcher m;
  ExpectCalls(actual, expected, m);
}

std::vector<json>& operator+=(std::vector<json>& a, const std::vector<json>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A note record's common header as the host sees it: its length, kind 0x81 with three zero
// bytes, the layer at +12 and the fill style at +18, zeros everywhere else.
std::string NoteHeader(std::uint32_t length, int layer, int fill) {
  unsigned char h[28] = {};
  for (int i = 0; i < 4; ++i) h[i] = static_cast<unsigned char>(length >> (8 * i));
  h[4] = 0x81;
  h[12] = static_cast<unsigned char>(layer);
  h[13] = static_cast<unsigned char>(layer >> 8);
  h[18] = static_cast<unsigned char>(fill);
  h[19] = static_cast<unsigned char>(fill >> 8);
  std::string hex;
  char two[3];
  for (unsigned char b : h) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// A new note: built in a heap block 5 bytes longer than the record, its header zero but for the
// length and kind, filled by _GetCStuff from the current layer and fill style, then appended.
std::vector<json> AppendedNote(json list, const std::string& name, const std::string& text, int layer, int fill) {
  const std::uint32_t length = static_cast<std::uint32_t>(63 + text.size());
  const json record = {{"length", length}, {"kind", 0x81}, {"name", name}, {"text", text}};
  json before = record, after = record;
  before["address"] = "$note " + name;
  before["header"] = NoteHeader(length, 0, 0);
  after["address"] = "$note " + name;
  after["header"] = NoteHeader(length, layer, fill);
  after["allocation"] = length + 5;
  return {Call("_GetCStuff", {{"entity", before}}), Call("DLApnd", {{"list", list}, {"entity", after}})};
}

json Walk(json list, const std::string& callback, std::uint32_t flags, json context = nullptr) {
  return Call("DLScan", {{"list", list}, {"callback", callback}, {"flags", flags}, {"context", context}, {"last", 0}});
}
json SubList(const std::string& entity, json result = 0) {
  return Call("DLGetSubList", {{"entity", "entity " + entity}, {"result", result}});
}
json Erase(const std::string& entity) { return Call("DLErase", {{"entity", "entity " + entity}}); }
json Transform(const std::string& entity) { return Call("_ETran", {{"entity", "entity " + entity}}); }
json Layer(const std::string& name, int result) { return Call("_GetLayerNr", {{"name", name}, {"result", result}}); }
json FullName(const std::string& name) { return Call("_FullFileName", {{"name", name}, {"buffer", "*"}}); }
json FillTable(json list = 0) {
  return Call("DLGetIBAdr", {{"list", list}, {"block", kFillStyleBlock}, {"result", "fill table+0"}});
}
json Line(const std::string& text) {
  const json value = {{"type", kTypeLine}, {"text", text}};
  return Call("_FormSt", {{"message", {{"format", "!01\r\n"}, {"values", json::array({value})}}}, {"mode", kModeWindow}});
}
json Message(const std::string& text, int mode) {
  return Call("_FormSt", {{"message", {{"format", text}, {"values", json::array()}}}, {"mode", mode}});
}
json End() { return Call("CmdEnd"); }

struct TracedRun {
  e2e::Session session;
  TempFolder folder;
};

TracedRun RunTraced(const std::string& test, const std::string& drawing, const std::string& script,
              std::vector<std::string> options = {}) {
  TracedRun r{{}, TempFolder(test)};
  const std::string file = r.folder.File("map.json", drawing);
  options.insert(options.begin(), {"--trace", "--open", file});
  r.session = e2e::RunHost(script, options);
  return r;
}

// ---------------------------------------------------------------------------------------------
// CN, TN, CITN and WM on the open drawing.

// The removal reaches notes in the sub-lists of every entity, notes included; a name whose
// bytes only match a removal word once their high bit is dropped stays.
const char* const kStartupDrawing = R"({
  "fcw32Drawing": 1,
  "layers": {"BACKGROUND": 1, "COAST/SEA": 4},
  "entities": [
    {"type": "note", "name": "OnOpenMacro", "text": "MENUDM @old.mnu\r\n"},
    {"type": "note", "name": "Legend", "text": "kept", "children": [{"type": "note", "name": "Template 2", "text": "t"}]},
    {"type": "geometry", "kind": 3, "points": [[0, 0]], "layer": 4, "byte7": 78,
     "children": [{"type": "note", "name": "Resize me", "text": "r"}]},
    {"type": "symbol", "children": [
      {"type": "note", "name": "OnNewMacroX", "text": "x"},
      {"type": "geometry", "kind": 2, "points": [[1, 1]]}
    ]},
    {"type": "settings", "perUnitValues": [1, 2, 3, 4], "styleCode": "CASTLE3D", "styleValue": 0.5, "namePattern": "L*"},
    {"type": "note", "name": "\u00d4emplate", "text": "stays"},
    {"type": "geometry", "kind": 3, "points": [[5, 5]], "layer": 4, "byte7": 77}
  ]
})";

std::vector<json> StartupRemoval(json list) {
  return {Walk(list, "$remove", kWalkList),
          Erase("0"),
          SubList("1", "$s1"),
          Walk("$s1", "$remove", kWalkList),
          Erase("1.0"),
          SubList("2", "$s2"),
          Walk("$s2", "$remove", kWalkList),
          Erase("2.0"),
          SubList("3", "$s3"),
          Walk("$s3", "$remove", kWalkList),
          Erase("3.0"),
          SubList("3.1"),
          SubList("4"),
          SubList("5"),
          SubList("6")};
}

// The WWII walk: the top level only; each kind-3 entity asks for both layer numbers.
std::vector<json> Ww2Walk(json list) {
  return {Walk(list, "$fix", kWalkList), Layer("BACKGROUND", 1), Layer("COAST/SEA", 4), Layer("BACKGROUND", 1),
          Layer("COAST/SEA", 4)};
}

TEST(CallContract, StartupNotesOnTheOpenDrawing) {
  struct Case {
    const char* command;
    const char* macro;
    bool ww2;
  };
  const Case cases[] = {{"CN", expected::kCastle, false},
                        {"TN", expected::kTemple, false},
                        {"CITN", expected::kCit, false},
                        {"WM", expected::kWw2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const TracedRun r = RunTraced(std::string("startup-") + c.command, kStartupDrawing,
                            std::string("SETTINGS 3 5\n") + c.command + "\n");
    ExpectCleanRun(r.session);
    std::vector<json> expected = StartupRemoval(0);
    if (c.ww2) expected += Ww2Walk(0);
    expected += AppendedNote(0, "OnOpenMacro", c.macro, 3, 5);
    expected.push_back(End());
    Matcher m;
    ExpectCalls(CallsOf(r.session, c.command), expected, m);
    if (c.ww2 && !HasFailure()) {
      EXPECT_NE(m.Value("$fix"), m.Value("$remove"));
    }
  }
}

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

// ---------------------------------------------------------------------------------------------
// ATLASEXPORTFILENAME and SCALEDRAWING: the prompted commands.

json Request(std::uint32_t type, std::uint32_t flags, const std::string& prompt, const std::string& data,
             const std::string& callback) {
  return Call("_ReqData", {{"request",
                            {{"size", 49},
                             {"type", type},
                             {"flags", flags},
                             {"byte12", 2},
                             {"data", data},
                             {"prompt", prompt},
                             {"word21", type == kRequestFloat ? 1 : 0},
                             {"callback", callback},
                             {"rest", kNoRest}}}});
}

TEST(CallContract, ExportFileName) {
  struct Case {
    const char* name;
    std::string answers;
    std::vector<json> tail;
  };
  const json name = Request(kRequestText, kFlagName, "Variable: ", "$name", "$named");
  const json file = Request(kRequestText, kFlagFileName, "Filename: ", "$file", "$filed");
  auto value = [](const std::string& v) {
    const json composed = {{"address", "$file"}, {"type", kTypeText}, {"text", v}};
    return std::vector<json>{
        Call("_FormSt", {{"message", {{"format", "!01"}, {"values", json::array({composed})}}}, {"mode", "$buffer"}}),
        Call("_SetVar", {{"name", "OUT"}, {"value", v}}), End()};
  };
  const Case cases[] = {
      {"worked example", "OUT\nC:\\Maps\\Coast\\Harbour.FCW\n", value("$..\\..\\website\\Coast\\Hi\\Harbour.png")},
      // The drive is the folder of a file right below it.
      {"drive as folder", "OUT\nC:\\a.fcw\n", value("$..\\..\\website\\C:\\Hi\\a.png")},
      {"second prompt cancelled", "OUT\n!cancel\n", {End()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\n" + c.answers, {"--trace"});
    ExpectCleanRun(s);
    std::vector<json> expected = {name, file};
    expected += c.tail;
    Matcher m;
    ExpectCalls(CallsOf(s, "ATLASEXPORTFILENAME"), expected, m);
    if (HasFailure()) continue;
    EXPECT_NE(m.Value("$named"), m.Value("$filed"));
    EXPECT_NE(m.Value("$name"), m.Value("$file"));
    if (c.tail.size() > 1) {
      EXPECT_TRUE(m.Value("$buffer").is_string()) << "a buffer's address, not a mode";
    }
  }
  const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\n!cancel\n", {"--trace"});
  ExpectCalls(CallsOf(s, "ATLASEXPORTFILENAME"), {name, End()});
}

// Geometry, a symbol (never transformed), an effect, a settings record, a group whose
// sub-list the host's transform reaches by itself.
const char* const kScaleDrawing = R"({
  "fcw32Drawing": 1,
  "fillStyles": {"entries": [{"type": "bitmap", "style": 1, "sizeX": 8, "sizeY": 4, "file": "a.png"}]},
  "entities": [
    {"type": "geometry", "kind": 2, "points": [[1, 2]]},
    {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[1, 1]]}]},
    {"type": "effect", "name": "Blur", "params": [2, 0]},
    {"type": "settings", "perUnitValues": [1, 2, 3, 4], "styleCode": "", "styleValue": 0, "namePattern": ""},
    {"type": "geometry", "kind": 5, "points": [[3, 3]], "children": [{"type": "geometry", "kind": 2, "points": [[4, 4]]}]}
  ]
})";

TEST(CallContract, ScaleDrawing) {
  const json request = Request(kRequestFloat, 0, "Scale factor [1]:", "$factor", "$done");
  const TracedRun scaled = RunTraced("scale", kScaleDrawing, "SCALEDRAWING\n2.5\n");
  ExpectCleanRun(scaled.session);
  Matcher m;
  ExpectCalls(CallsOf(scaled.session, "SCALEDRAWING"),
              {request,
               Call("MarkUndoAdd"),
               Call("_CTMI2"),
               Call("_CTMS2", {{"x", 2.5}, {"y", 2.5}}),
               Walk(0, "$transform", kWalkTransform, nullptr),
               Transform("0"),
               Transform("2"),
               Transform("3"),
               Transform("4"),
               FillTable(),
               Walk(0, "$effects", kWalkSpecials, "$factor"),
               Walk(0, "$settings", kWalkSpecials, "$factor"),
               End()},
              m);
  if (!HasFailure()) {
    EXPECT_NE(m.Value("$transform"), m.Value("$effects"));
    EXPECT_NE(m.Value("$effects"), m.Value("$settings"));
  }
  // The effect's name goes to the debugger output during the geometry walk.
  const auto debug = scaled.session.Named("debug");
  ASSERT_EQ(debug.size(), 1u) << scaled.session.output;
  EXPECT_EQ(debug[0]["text"], "Blur");

  const TracedRun cancelled = RunTraced("scale-cancel", kScaleDrawing, "SCALEDRAWING\n!cancel\n");
  ExpectCleanRun(cancelled.session);
  ExpectCalls(CallsOf(cancelled.session, "SCALEDRAWING"), {request, End()});
}

// ---------------------------------------------------------------------------------------------
// SYMCOUNT.

TEST(CallContract, SymbolCount) {
  const char* const drawing = R"({
    "fcw32Drawing": 1,
    "entities": [
      {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[0, 0]]}, {"type": "symbolFlags", "flags": "0x2000"}]},
      {"type": "geometry", "kind": 2, "points": [[0, 0]], "children": [{"type": "symbol", "children": []}]},
      {"type": "symbol", "children": [{"type": "symbolFlags", "flags": "0x8004"}]},
      {"type": "symbol"}
    ]
  })";
  const TracedRun r = RunTraced("symcount", drawing, "SYMCOUNT\n");
  const json one = {{"type", kTypeInt}, {"int", 1}};
  ExpectCleanRun(r.session);
  // Only symbols ask for their sub-lists; the marker walk ends at the deciding marker.
  ExpectCalls(CallsOf(r.session, "SYMCOUNT"),
              {Walk(0, "$count", kWalkSymbols),
               SubList("0", "$s0"),
               Walk("$s0", "$classify", kWalkSymbols),
               SubList("2", "$s2"),
               Walk("$s2", "$classify", kWalkSymbols),
               SubList("3"),
               Call("_FormSt", {{"message",
                                 {{"format", "Symbol Count: !01\nVaricolor Count: !02"},
                                  {"values", json::array({one, one})}}},
                                {"mode", kModeInfo}}),
               End()});
}

// ---------------------------------------------------------------------------------------------
// MCN, MTN, MCITN and MWM.

const char* const kBatchTemplate = R"({"fcw32Drawing": 1, "layers": {"BACKGROUND": 7, "COAST/SEA": 8}, "entities": [
  {"type": "note", "name": "OnOpenMacro", "text": "old"},
  {"type": "geometry", "kind": 3, "points": [[0, 0]], "layer": 8, "byte7": 78,
   "children": [{"type": "note", "name": "Template", "text": "t"}]}
]})";
const char* const kBatchCatalogue = R"({"fcw32Drawing": 1, "entities": [
  {"type": "note", "name": "OnNewMacro", "text": "old"},
  {"type": "note", "name": "Legend", "text": "kept"}
]})";

TEST(CallContract, FolderBatches) {
  struct Case {
    const char* command;
    const char* macro;
    bool ww2;
  };
  const Case cases[] = {{"MCN", expected::kCastle, false},
                        {"MTN", expected::kTemple, false},
                        {"MCITN", expected::kCit, false},
                        {"MWM", expected::kWw2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempFolder tree;
    tree.File("MAP.FCT", kBatchTemplate);
    tree.File("pic.png", "\x89PNG");
    tree.File("sub\\SYMS.FSC", kBatchCatalogue);
    const std::string script = std::string("SETTINGS 3 5\n") + c.command + "\n" + tree.root() + "\n";
    const e2e::Session s = e2e::RunHost(script, {"--trace"});
    ExpectCleanRun(s);
    const std::string map = tree.Path("MAP.FCT"), pic = tree.Path("pic.png"), syms = tree.Path("sub\\SYMS.FSC");
    std::vector<json> expected = {Call("DLLoad", {{"path", map}, {"flags", kLoadDrawing}, {"result", "$map"}}),
                                  Walk("$map", "$remove", kWalkList),
                                  Erase("0"),
                                  SubList("1", "$s1"),
                                  Walk("$s1", "$remove", kWalkList),
                                  Erase("1.0")};
    if (c.ww2) expected += {Walk("$map", "$fix", kWalkList), Layer("BACKGROUND", 7), Layer("COAST/SEA", 8)};
    // A template (".fct" in the lower-cased path) gets both notes.
    expected += AppendedNote("$map", "OnOpenMacro", c.macro, 3, 5);
    expected += AppendedNote("$map", "OnNewMacro", c.macro, 3, 5);
    expected += {Call("DLSave", {{"list", "$map"}, {"path", map}}), Call("DLDestroy", {{"list", "$map"}}),
                 Call("DLLoad", {{"path", pic}, {"flags", kLoadDrawing}, {"result", 0}}),
                 // A catalogue loses its old notes and gets none, and is saved all the same.
                 Call("DLLoad", {{"path", syms}, {"flags", kLoadDrawing}, {"result", "$syms"}}),
                 Walk("$syms", "$remove", kWalkList), Erase("0"), SubList("1")};
    if (c.ww2) expected.push_back(Walk("$syms", "$fix", kWalkList));
    expected += {Call("DLSave", {{"list", "$syms"}, {"path", syms}}), Call("DLDestroy", {{"list", "$syms"}}), End()};
    ExpectCalls(CallsOf(s, c.command), expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Load, information, and the module manager.

TEST(CallContract, LoadInformationAndUnload) {
  const e2e::Session s = e2e::RunHost("INFO\n", {"--trace"});
  ExpectCleanRun(s);
  std::vector<json> calls;
  for (const json& e : s.events)
    if (e.value("event", "") == "call") calls.push_back(e);
  const std::string help =
      "CC3+ XP\n\n"
      "IR - Creates a report containing required addons for this map, and list unknown and missing images.\n"
      "IRD - As IR, but shows all filenames\n"
      "IRM - As IR, but also associates missing files with addons\n"
      "IRDM - Combines IRD and IRM\n"
      "AN - Generates appropriate map notes for atlas maps, and delete unneccessary template notes.\n"
      "SCALEDRAWING - Scales the entire drawing, including fills and effects";
  // One registration at load, whatever threads the process starts, and the same record withdrawn.
  ExpectCalls(calls, {Call("_XPRegCmd", {{"record", "$record"}}), Message(help, kModeInfo),
                      Call("_XPUnregCmd", {{"record", "$record"}})});
}

TEST(CallContract, ModuleManager) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display: the module manager dialog needs one; run under xvfb-run";
  const TempFolder data("module-manager-calls");
  std::string installed = data.root();
  for (const char* part : {"System", "ModuleManager", "Installed"}) {
    installed += std::string("\\") + part;
    CreateDirectoryA(installed.c_str(), nullptr);
  }
  e2e::WriteFile(installed + "\\good.module", "<module><name>Good</name><version>2</version></module>");
  e2e::WriteFile(installed + "\\broken.module", "<module><name>");
  for (const char* command : {"MODULEMANAGER", "MM"}) {
    SCOPED_TRACE(command);
    const e2e::Session s =
        e2e::RunHost(std::string(command) + "\nDIALOG PRESS Close\n", {"--trace", "--data", data.root()});
    ExpectCleanRun(s);
    ExpectCalls(CallsOf(s, command),
                {FullName("@System\\ModuleManager\\Installed\\*.module"),
                 Message(expected::kModuleLoadError, kModeError), End()});
  }
}

}  // namespace
