// Hostile input through the real DLL: broken, empty, truncated, huge and deeply nested
// configuration files; stored names that fill or overrun their fields; names without a
// terminator; prompt answers at and past every limit; folder trees with files that cannot be
// read, loaded or saved and a link loop. Each case has a clear outcome, the host finds no broken
// contract, and nothing the command does not own is lost.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "e2e/checks.h"
#include "e2e/session.h"
#include "expected_texts.h"
#include "host/checks/change_ranges.h"
#include "host/session/wine_files.h"
#include "temp_folder.h"

namespace {

using e2e::Errors;
using e2e::NoteNames;
using expected::kConfigError;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A raw host record: the header with its length and kind, then `body` from +28.
std::string Record(std::uint8_t kind, const std::string& body) {
  std::string b(28, '\0');
  b += body;
  const std::uint32_t length = static_cast<std::uint32_t>(b.size());
  std::memcpy(&b[0], &length, 4);
  b[4] = static_cast<char>(kind);
  return b;
}

// A note whose 32-byte name field holds `name` exactly, with no terminator when it is 32 long.
std::string RawNote(const std::string& name, const std::string& text) {
  std::string body(2, '\0');
  std::string field = name.substr(0, 32);
  field.resize(32, '\0');
  return Record(0x81, body + field + text + std::string(1, '\0'));
}

// An effect whose 324-byte name field holds `name` (no terminator when it is 324 long) and whose
// parameters are all 1.0.
std::string RawEffect(const std::string& name) {
  std::string body(3, '\0');
  body[0] = '\x04';
  body[1] = '\xa0';
  body[2] = '\x03';  // tag 0xA004, sub-kind 3
  body.resize(231 - 28, '\0');
  std::string field = name.substr(0, 324);
  field.resize(324, '\0');
  body += field;
  const float one = 1.0f;
  for (int i = 0; i < 94; ++i) body.append(reinterpret_cast<const char*>(&one), 4);
  std::string r = Record(4, body);
  return r;
}

nlohmann::json RawEntity(const std::string& bytes) { return {{"type", "raw"}, {"hex", Hex(bytes)}}; }

std::string Drawing(const nlohmann::json& entities, const nlohmann::json& fillEntries = nlohmann::json::array()) {
  return nlohmann::json{{"fcw32Drawing", 1}, {"fillStyles", {{"entries", fillEntries}}}, {"entities", entities}}.dump();
}

// The drawing that DUMP showed last: its top-level entities.
nlohmann::json LastDump(const e2e::Session& s) {
  const auto dumps = s.Named("drawing");
  return dumps.empty() ? nlohmann::json::array() : dumps.back()["document"].value("entities", nlohmann::json::array());
}

// ---------------------------------------------------------------------------------------------
// The image report's configuration.

std::string Nested(int depth) {
  std::string xml = "<addons><addon name=\"Deep\"><prefix>@Bitmaps</prefix></addon>";
  for (int i = 0; i < depth; ++i) xml += "<n>";
  for (int i = 0; i < depth; ++i) xml += "</n>";
  return xml + "</addons>";
}

std::string Huge(int addons) {
  std::string xml = "<addons>";
  for (int i = 0; i < addons; ++i) {
    xml += "<addon name=\"Addon " + std::to_string(i) + "\">";
    for (int p = 0; p < 8; ++p) xml += "<prefix>@Nowhere\\" + std::to_string(i) + "\\" + std::to_string(p) + "\\</prefix>";
    xml += "</addon>";
  }
  return xml + "<addon name=\"Campaign Cartographer 3+\"><prefix>@Bitmaps</prefix></addon></addons>";
}

struct ConfigCase {
  const char* title;
  std::string xml;
  bool loads;  // false: the configuration error is shown once
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.title; }

class HostileConfiguration : public testing::TestWithParam<ConfigCase> {};

TEST_P(HostileConfiguration, ImageReportAndAtlasNotesHaveAClearOutcome) {
  const ConfigCase& c = GetParam();
  // A folder per case: CTest runs the cases side by side.
  const TempFolder folder("hostile-config-" + std::to_string(std::hash<std::string>{}(c.title) % 1000000));
  folder.File("ImageReport.xml", c.xml);
  folder.Folder("Bitmaps");
  folder.File("Bitmaps\\Grass.png", "png");
  const std::string map = folder.Path("map.fcw");
  e2e::WriteFile(map, Drawing({{{"type", "note"}, {"name", "Legend"}, {"text", "keep me"}},
                               {{"type", "note"}, {"name", "Template"}, {"text", "old"}},
                               {{"type", "image"}, {"path", "@Bitmaps\\Grass.png"}},
                               {{"type", "image"}, {"path", "@Bitmaps\\Gone.png"}}}));
  const e2e::Session s = e2e::RunHost("IRD\nAN\nDUMP\n", {"--data", folder.root(), "--open", map});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  EXPECT_EQ(s.Count("cmdend"), 2);
  const std::vector<std::string> expectedErrors = c.loads ? std::vector<std::string>{}
                                                          : std::vector<std::string>{kConfigError, kConfigError};
  EXPECT_EQ(Errors(s), expectedErrors);

  // The report still lists what it found, under an add-on or as unknown, and what is missing.
  const auto windows = s.Named("window");
  ASSERT_EQ(windows.size(), 1u);
  const std::string report = windows[0]["text"];
  EXPECT_NE(report.find("Grass.png"), std::string::npos) << report;
  EXPECT_NE(report.find("Missing:\r\n  @Bitmaps\\Gone.png"), std::string::npos) << report;
  if (!c.loads) {
    EXPECT_NE(report.find("Unknown:\r\n  @Bitmaps\\Grass.png"), std::string::npos) << report;
  }

  // AN wrote its four notes all the same, kept what it does not remove, and says which products
  // the map needs only when it could read them.
  const nlohmann::json entities = LastDump(s);
  EXPECT_EQ(NoteNames(entities), (std::vector<std::string>{"Legend", "Contact Information", "Copyright", "Description",
                                                           "Products Required"}));
  std::string products;
  for (const auto& e : entities)
    if (e.value("name", "") == "Products Required") products = e.value("text", "");
  EXPECT_EQ(products.empty(), !c.loads) << products;
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, HostileConfiguration,
    testing::Values(ConfigCase{"a good configuration", "<addons><addon name=\"Campaign Cartographer 3+\"><prefix>@Bitmaps</prefix></addon></addons>", true},
                    ConfigCase{"an empty file", "", false},
                    ConfigCase{"white space only", "  \r\n\t ", false},
                    ConfigCase{"cut short", "<addons><addon name=\"Campaign Cartographer 3+\"><prefix>@Bit", false},
                    ConfigCase{"mismatched tags", "<addons><addon name=\"A\"><prefix>x</addon></prefix></addons>", false},
                    ConfigCase{"binary bytes", std::string("\xff\xfe\x00\x01<<>>\x80", 9), false},
                    ConfigCase{"nested 100000 deep", Nested(100000), false},
                    ConfigCase{"20000 add-ons, 3 MB", Huge(20000), true},
                    ConfigCase{"20000 add-ons cut short at the end", Huge(20000).substr(0, Huge(20000).size() - 9), false}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return "case" + std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------
// Stored names that fill or overrun the 260-byte path field, and texts with no terminator.

TEST(HostileDrawing, StoredNamesOf259FitAndLongerOnesAreListedCutWithoutHarm) {
  const TempFolder folder("hostile-names");
  const std::string map = folder.Path("map.fcw");
  auto name = [](std::size_t n) { return "@Bitmaps\\" + std::string(n - 13, 'n') + ".png"; };
  e2e::WriteFile(map, Drawing({{{"type", "image"}, {"path", name(259)}},
                               {{"type", "image"}, {"path", name(260)}},
                               {{"type", "image"}, {"path", name(1000)}},
                               {{"type", "effect"}, {"name", "Texturize"}, {"texturePath", name(1000)}},
                               {{"type", "effect"}, {"name", "Displace"}, {"texturePath", name(259)}},
                               {{"type", "geometry"}, {"kind", 1}, {"points", {{0, 0}}}, {"fillStyle", 5}}},
                              {{{"type", "bitmap"}, {"style", 5}, {"sizeX", 1.0}, {"sizeY", 1.0}, {"file", name(1000)}}}));
  const e2e::Session s = e2e::RunHost("IRD\n", {"--data", folder.root(), "--open", map});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  const auto windows = s.Named("window");
  ASSERT_EQ(windows.size(), 1u);
  // Every reference is a missing file: the two names of 259 characters whole, the longer ones
  // cut, with the mark that says so, and sorted by their whole names.
  auto cut = [&](std::size_t n) {
    const std::string mark = "<cut: " + std::to_string(n) + " characters>";
    return "  " + name(n).substr(0, 259 - mark.size()) + mark + "\r\n";
  };
  EXPECT_EQ(windows[0]["text"].get<std::string>(), "\r\nMissing:\r\n  " + name(259) + "\r\n  " + name(259) + "\r\n" +
                                                       cut(260) + cut(1000) + cut(1000) + cut(1000));
  // Only the names a path can hold were handed to the host to expand.
  std::size_t expanded = 0;
  for (const auto& n : s.Named("notice")) {
    const std::string text = n.value("text", "");
    if (text.find("_FullFileName") != std::string::npos) {
      ++expanded;
      EXPECT_NE(text.find(name(259)), std::string::npos) << text;
    }
  }
  EXPECT_EQ(expanded, 2u);
}

TEST(HostileDrawing, NamesWithoutATerminatorInTheirFieldAreReadOnlyInsideIt) {
  const TempFolder folder("hostile-unterminated");
  const std::string map = folder.Path("map.fcw");
  const std::string templ = "Template" + std::string(24, 'x');  // 32 bytes, begins with a removal word
  const std::string legend = "Legend" + std::string(26, 'y');   // 32 bytes, begins with none
  const std::string bevel = "Bevel" + std::string(319, 'z');    // 324 bytes: no effect of that name
  const std::string displace = "Displace" + std::string(316, 'w');
  e2e::WriteFile(map, Drawing({RawEntity(RawNote(templ, "")), RawEntity(RawNote(legend, "kept")),
                               RawEntity(RawEffect(bevel)), RawEntity(RawEffect(displace))}));
  const e2e::Session s = e2e::RunHost("CN\nIR\nSCALEDRAWING\n2\nDUMP\n", {"--data", folder.root(), "--open", map});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  const auto changes = s.Named("changes");
  ASSERT_EQ(changes.size(), 3u);
  // CN erased the note whose name begins with "Template" and kept the other one byte for byte.
  EXPECT_EQ(changes[0]["erased"], (nlohmann::json{{"kind 129", 1}}));
  EXPECT_TRUE(changes[0]["records"].empty());
  // IR found no texture: "Displace" followed by more letters is not the texture effect.
  ASSERT_EQ(s.Count("window"), 1);
  EXPECT_EQ(s.Named("window")[0]["text"], "");
  // SCALEDRAWING wrote each name once, no further than its field, and scaled neither effect.
  std::vector<std::string> debug;
  for (const auto& d : s.Named("debug")) debug.push_back(d["text"]);
  EXPECT_EQ(debug, (std::vector<std::string>{bevel, displace}));
  EXPECT_TRUE(changes[2]["records"].empty()) << changes[2].dump();
}

// ---------------------------------------------------------------------------------------------
// Prompt answers at and past every limit.

struct PromptCase {
  const char* title;
  std::string script;
  std::vector<std::string> errors;      // shown, in order
  std::optional<std::string> variable;  // the value set, if any
  bool undoMark = false;                // SCALEDRAWING went ahead
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.title; }

class HostileAnswers : public testing::TestWithParam<PromptCase> {};

constexpr char kRefused[] =
    "SCALEDRAWING\nThe scale factor must be a finite number other than 0; the drawing was not changed.";
constexpr char kTooLong[] =
    "ATLASEXPORTFILENAME\nThe export file name would be longer than 259 characters; no variable was set.";

TEST_P(HostileAnswers, EachAnswerHasAClearOutcome) {
  const PromptCase& c = GetParam();
  const e2e::Session s = e2e::RunHost(c.script, {"--generate", "5:60"});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  EXPECT_EQ(s.Count("cmdend"), 1);
  EXPECT_EQ(Errors(s), c.errors);
  const auto vars = s.Named("variable");
  if (c.variable) {
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0]["value"], *c.variable);
  } else {
    EXPECT_TRUE(vars.empty()) << vars[0].dump();
  }
  EXPECT_EQ(s.Count("undomark"), c.undoMark ? 1 : 0);
  const auto changes = s.Named("changes");
  ASSERT_EQ(changes.size(), 1u);
  if (!c.undoMark) {
    EXPECT_TRUE(changes[0]["records"].empty()) << changes[0].dump();
    EXPECT_TRUE(changes[0]["fillTable"].empty());
  }
}

std::string LongPath(std::size_t n) {
  std::string s = "C:\\Maps\\" + std::string(n - 12, 'a') + ".fcw";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, HostileAnswers,
    testing::Values(
        PromptCase{"empty variable name", "ATLASEXPORTFILENAME\n\nC:\\Maps\\Coast\\Harbour.FCW\n", {}, "$..\\..\\website\\Coast\\Hi\\Harbour.png"},
        PromptCase{"variable name of 31", "ATLASEXPORTFILENAME\n" + std::string(31, 'V') + "\nC:\\M\\x.fcw\n", {}, "$..\\..\\website\\M\\Hi\\x.png"},
        PromptCase{"variable name of 200, cut by the host", "ATLASEXPORTFILENAME\n" + std::string(200, 'V') + "\nC:\\M\\x.fcw\n", {},
                   "$..\\..\\website\\M\\Hi\\x.png"},
        PromptCase{"empty file name", "ATLASEXPORTFILENAME\nV\n\n", {}, "$..\\..\\website\\\\Hi\\.png"},
        PromptCase{"file name of 259 whose value does not fit", "ATLASEXPORTFILENAME\nV\n" + LongPath(259) + "\n", {kTooLong}, std::nullopt},
        PromptCase{"file name of 1000, cut by the host", "ATLASEXPORTFILENAME\nV\n" + LongPath(1000) + "\n", {kTooLong}, std::nullopt},
        PromptCase{"longest file name whose value fits",
                   "ATLASEXPORTFILENAME\nV\nC:\\M\\" + std::string(259 - 15 - 1 - 4 - 4, 'b') + ".fcw\n", {},
                   "$..\\..\\website\\M\\Hi\\" + std::string(259 - 15 - 1 - 4 - 4, 'b') + ".png"},
        PromptCase{"factor 0", "SCALEDRAWING\n0\n", {kRefused}, std::nullopt, false},
        PromptCase{"factor NaN", "SCALEDRAWING\nnan\n", {kRefused}, std::nullopt, false},
        PromptCase{"factor infinity", "SCALEDRAWING\ninf\n", {kRefused}, std::nullopt, false},
        PromptCase{"factor minus infinity", "SCALEDRAWING\n-inf\n", {kRefused}, std::nullopt, false},
        PromptCase{"factor past float32", "SCALEDRAWING\n1e39\n", {kRefused}, std::nullopt, false},
        PromptCase{"factor -1", "SCALEDRAWING\n-1\n", {}, std::nullopt, true},
        PromptCase{"factor too small for float32", "SCALEDRAWING\n1e-50\n", {kRefused}, std::nullopt, false},
        PromptCase{"empty factor keeps 1", "SCALEDRAWING\n\n", {}, std::nullopt, true},
        PromptCase{"text that is no number cancels", "SCALEDRAWING\nbig\n", {}, std::nullopt, false}),
    [](const testing::TestParamInfo<PromptCase>& info) { return "case" + std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------
// A folder tree that fights back.

using standin::wine::Exists;

// A Linux symbolic link, made by running ln from inside Wine (which starts Linux programs).
bool Link(const std::string& at, const std::string& target) { return standin::wine::MakeLink(at, target); }

void RemoveWithLinks(const std::string& folder) { standin::wine::RemoveWithLinks(folder); }

std::string CastleMap() { return Drawing({{{"type", "note"}, {"name", "OnOpenMacro"}, {"text", "old"}}}); }

struct FileCalls {
  std::string failedSave;
  std::set<std::string> saved, loadFailed;
  int loads = 0, destroys = 0;
};

FileCalls Calls(const e2e::Session& s) {
  FileCalls c;
  for (const auto& f : s.Named("file")) {
    const std::string call = f["call"], path = f["path"];
    if (call == "DLSave" && f.value("injected", false)) c.failedSave = path;
    if (call == "DLSave" && f["ok"] == true) c.saved.insert(path);
    if (call == "DLLoad" && f["ok"] == true) ++c.loads;
    if (call == "DLLoad" && f["ok"] == false) c.loadFailed.insert(path.substr(path.find_last_of('\\') + 1));
    if (call == "DLDestroy") ++c.destroys;
  }
  return c;
}

TEST(HostileFolder, UnreadableBrokenAndUnsavableFilesAreLeftAsTheyWere) {
  const TempFolder tree("hostile-folder");
  tree.Folder("sub");
  const std::string drawing = CastleMap();
  const std::string broken = drawing.substr(0, drawing.size() / 2);
  for (const char* file : {"a.fcw", "b.fcw", "sub\\c.fcw", "locked.fcw"}) e2e::WriteFile(tree.Path(file), drawing);
  tree.File("broken.fcw", broken);
  tree.File("empty.fcw", "");
  // Held open without sharing, the file cannot be read by the batch.
  HANDLE locked = CreateFileA(tree.Path("locked.fcw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  // The first save fails (and leaves its file as it was); the batch goes on with the others.
  const e2e::Session s = e2e::RunHost("MCN\n" + tree.root() + "\n", {"--fail-save", "1"});
  CloseHandle(locked);
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  EXPECT_EQ(s.Count("cmdend"), 1);

  const FileCalls c = Calls(s);
  EXPECT_EQ(c.loads, c.destroys);  // every loaded list freed
  EXPECT_EQ(c.loadFailed, (std::set<std::string>{"broken.fcw", "empty.fcw", "locked.fcw"}));
  ASSERT_FALSE(c.failedSave.empty());
  EXPECT_EQ(e2e::ReadFile(c.failedSave), drawing);
  EXPECT_EQ(e2e::ReadFile(tree.Path("locked.fcw")), drawing);
  EXPECT_EQ(e2e::ReadFile(tree.Path("broken.fcw")), broken);
  EXPECT_EQ(e2e::ReadFile(tree.Path("empty.fcw")), "");
  int rewritten = 0;
  for (const char* file : {"a.fcw", "b.fcw", "sub\\c.fcw"}) {
    const std::string path = tree.Path(file);
    if (path == c.failedSave) continue;
    ++rewritten;
    EXPECT_TRUE(c.saved.count(path)) << path;
    EXPECT_NE(e2e::ReadFile(path).find("SYMICONFLOAD Castle"), std::string::npos) << path;
  }
  EXPECT_EQ(rewritten, 2);
}

TEST(HostileFolder, ALinkLoopEndsAndEveryDrawingIsWritten) {
  const TempFolder root("hostile-loop");
  const std::string tree = root.Path("tree");
  CreateDirectoryA(tree.c_str(), nullptr);
  CreateDirectoryA((tree + "\\sub").c_str(), nullptr);
  for (const char* file : {"a.fcw", "sub\\c.fcw"}) e2e::WriteFile(tree + "\\" + file, CastleMap());
  ASSERT_TRUE(Link(tree + "\\sub\\loop", tree)) << "no link loop could be made";
  const e2e::Session s = e2e::RunHost("MCN\n" + tree + "\n", {});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  EXPECT_EQ(s.Count("cmdend"), 1);
  const FileCalls c = Calls(s);
  EXPECT_EQ(c.loads, c.destroys);
  EXPECT_TRUE(c.saved.count(tree + "\\a.fcw"));
  EXPECT_TRUE(c.saved.count(tree + "\\sub\\c.fcw"));
  for (const char* file : {"a.fcw", "sub\\c.fcw"})
    EXPECT_NE(e2e::ReadFile(tree + "\\" + file).find("SYMICONFLOAD Castle"), std::string::npos) << file;
  RemoveWithLinks(root.root());
}

// ---------------------------------------------------------------------------------------------
// Fill style tables whose bitmap data lies outside its entry. The signed data offset may point
// anywhere; the loader accepts such a table as long as each bitmap fill's file name ends inside
// its entry, so the host can hand them over.

namespace fill_tables {

void PutU32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutFloat(std::string& b, std::size_t at, float v) { std::memcpy(&b[at], &v, 4); }

// length, kind, data offset, style number, then `body` from +8.
std::string Entry(std::uint8_t kind, std::int8_t dataOffset, std::uint16_t style, const std::string& body) {
  std::string e(8, '\0');
  e += body;
  PutU32(e, 0, static_cast<std::uint32_t>(e.size()));
  e[4] = static_cast<char>(kind);
  e[5] = static_cast<char>(dataOffset);
  std::memcpy(&e[6], &style, 2);
  return e;
}

std::string CString(const std::string& s) { return s + std::string(1, '\0'); }

struct Table {
  std::string block;
  std::size_t goodSizes = 0;  // where the ordinary entry's sizeX lies
};

// 1. an ordinary bitmap fill (data at +8: sizeX +12, sizeY +16, file +32);
// 2. a fill of another kind whose bytes hold a file name;
// 3. a bitmap fill with data offset -8: its sizeX is the word before the entry and its sizeY the
//    entry's own length word; its file name (data + 24) lies inside the entry, at +16;
// 4. a bitmap fill whose data offset reaches back so far that its file name (data + 24) is the
//    text of entry 2 and its sizes are bytes of entry 1.
// All four have style 5, which the drawing's one entity uses.
Table HostileTable() {
  Table t;
  t.block.assign(16, '\0');
  std::string good(24, '\0');
  PutFloat(good, 4, 10.0f);
  PutFloat(good, 8, 20.0f);
  good += CString("@Bitmaps\\Tile.png");
  t.goodSizes = t.block.size() + 12;
  t.block += Entry(2, 8, 5, good);
  const std::size_t otherText = t.block.size() + 8;
  t.block += Entry(3, 0, 5, CString("@Bitmaps\\Secret.png") + std::string(8, '\0'));
  t.block += Entry(2, -8, 5, std::string(8, '\0') + CString("@Bitmaps\\Grass.png"));
  const std::size_t last = t.block.size();
  t.block += Entry(2, static_cast<std::int8_t>(static_cast<int>(otherText) - 24 - static_cast<int>(last)), 5, "");
  t.block += std::string(4, '\0');
  return t;
}

nlohmann::json TableDocument(const Table& t) { return {{"raw", Hex(t.block)}}; }

std::string HostileMap(const std::string& folder) {
  const std::string map = folder + "\\map.fcw";
  const nlohmann::json doc{{"fcw32Drawing", 1},
                           {"fillStyles", TableDocument(HostileTable())},
                           {"entities", {{{"type", "geometry"}, {"kind", 1}, {"points", {{1, 2}, {3, 4}}}, {"fillStyle", 5}}}}};
  e2e::WriteFile(map, doc.dump());
  return map;
}

}  // namespace fill_tables

class HostileFillTable : public testing::TestWithParam<const char*> {};

TEST_P(HostileFillTable, ScalingLeavesEntriesWhoseSizesLieOutsideThemAlone) {
  const std::string factor = GetParam();
  const TempFolder folder("hostile-fill-scale-" + std::to_string(factor.size()));
  const fill_tables::Table table = fill_tables::HostileTable();
  const e2e::Session s = e2e::RunHost("SCALEDRAWING\n" + factor + "\nDUMP\n", {"--data", folder.root(), "--open", fill_tables::HostileMap(folder.root())});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  EXPECT_EQ(s.Count("cmdend"), 1);
  const auto changes = s.Named("changes");
  ASSERT_EQ(changes.size(), 1u);
  // Only the ordinary entry's sizes changed: no length word, no block header, the chain whole.
  const standin::ByteRanges goodSizes = {{table.goodSizes, table.goodSizes + 8}};
  for (const auto& range : standin::RangesOf(changes[0]["fillTable"]))
    EXPECT_TRUE(standin::Inside(range, goodSizes)) << changes[0].dump();
  const auto dumps = s.Named("drawing");
  ASSERT_EQ(dumps.size(), 1u);
  const nlohmann::json entries = dumps[0]["document"]["fillStyles"].value("entries", nlohmann::json::array());
  ASSERT_EQ(entries.size(), 4u) << dumps[0].dump();
  volatile float f = std::strtof(factor.c_str(), nullptr);
  volatile float x = 10.0f * f, y = 20.0f * f;
  EXPECT_EQ(static_cast<float>(entries[0].value("sizeX", 0.0)), x) << entries[0].dump();
  EXPECT_EQ(static_cast<float>(entries[0].value("sizeY", 0.0)), y) << entries[0].dump();
}

// At 1e-45 the length word read as a float becomes 0: the table would end at that entry.
INSTANTIATE_TEST_SUITE_P(Factors, HostileFillTable, testing::Values("2", "1e-45"),
                         [](const testing::TestParamInfo<const char*>& info) { return "case" + std::to_string(info.index); });

TEST(HostileFillTableReport, TheImageReportReadsNoFileNameOutsideItsEntry) {
  const TempFolder folder("hostile-fill-report");
  const e2e::Session s = e2e::RunHost("IRD\n", {"--data", folder.root(), "--open", fill_tables::HostileMap(folder.root())});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  const auto windows = s.Named("window");
  ASSERT_EQ(windows.size(), 1u);
  // The names inside their own entries are missing files; the name in entry 2, which the last
  // entry's data offset reaches back to, is no reference of that entry.
  EXPECT_EQ(windows[0]["text"].get<std::string>(), "\r\nMissing:\r\n  @Bitmaps\\Grass.png\r\n  @Bitmaps\\Tile.png\r\n");
}

// ---------------------------------------------------------------------------------------------
// A configuration file too large to be held in memory (1.9 GB, made sparse so that it costs no
// disk space): loading it fails for want of memory, which is a configuration that cannot be
// loaded.

// A file of `size` zero bytes that takes no room on disk.
bool SparseFile(const std::string& path, long long size) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = size;
  const bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && SetEndOfFile(f);
  CloseHandle(f);
  return ok;
}

constexpr long long kHugeFile = 1900000000;

TEST(HugeConfiguration, ImageReportAndAtlasNotesSayTheConfigurationCouldNotBeLoaded) {
  const TempFolder folder("huge-config");
  ASSERT_TRUE(SparseFile(folder.Path("ImageReport.xml"), kHugeFile));
  folder.Folder("Bitmaps");
  folder.File("Bitmaps\\Grass.png", "png");
  const std::string map = folder.Path("map.fcw");
  e2e::WriteFile(map, Drawing({{{"type", "note"}, {"name", "Template"}, {"text", "old"}},
                               {{"type", "note"}, {"name", "Legend"}, {"text", "keep me"}},
                               {{"type", "image"}, {"path", "@Bitmaps\\Grass.png"}}}));
  const e2e::Session s = e2e::RunHost("IR\nAN\nDUMP\n", {"--data", folder.root(), "--open", map});
  DeleteFileA(folder.Path("ImageReport.xml").c_str());
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  EXPECT_EQ(s.Count("cmdend"), 2);
  EXPECT_EQ(Errors(s), (std::vector<std::string>{kConfigError, kConfigError}));
  const auto windows = s.Named("window");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["text"].get<std::string>(), "\r\nUnknown:\r\n  @Bitmaps\\Grass.png\r\n");
  const nlohmann::json entities = LastDump(s);
  EXPECT_EQ(NoteNames(entities),
            (std::vector<std::string>{"Legend", "Contact Information", "Copyright", "Description", "Products Required"}));
}

// ---------------------------------------------------------------------------------------------
// WM's layer numbers are used as _GetLayerNr gives them: a drawing without "COAST/SEA" answers
// -1 for it, and a kind-3 entity on layer -1 then counts as on that layer.

struct LayerCase {
  const char* title;
  nlohmann::json layers;
  int layer, byte7;
  int expected;
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.title; }

class Ww2Layers : public testing::TestWithParam<LayerCase> {};

TEST_P(Ww2Layers, TheEntityMovesExactlyWhenItsLayerIsTheNumberGivenForCoastSea) {
  const LayerCase& c = GetParam();
  const TempFolder folder(std::string("ww2-layers-") + std::to_string(std::hash<std::string>{}(c.title) % 100000));
  const std::string map = folder.Path("map.fcw");
  const nlohmann::json doc{{"fcw32Drawing", 1},
                           {"layers", c.layers},
                           {"entities", {{{"type", "geometry"}, {"kind", 3}, {"points", {{0, 0}, {1, 1}}}, {"layer", c.layer}, {"byte7", c.byte7}}}}};
  e2e::WriteFile(map, doc.dump());
  const e2e::Session s = e2e::RunHost("WM\nDUMP\n", {"--open", map});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  const nlohmann::json entities = LastDump(s);
  ASSERT_FALSE(entities.empty());
  EXPECT_EQ(entities[0].value("layer", 0), c.expected) << entities[0].dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ww2Layers,
    testing::Values(LayerCase{"both layers", {{"BACKGROUND", 2}, {"COAST/SEA", 4}}, 4, 78, 2},
                    LayerCase{"both layers, byte 7 not 78", {{"BACKGROUND", 2}, {"COAST/SEA", 4}}, 4, 77, 4},
                    LayerCase{"no COAST/SEA, entity on -1", {{"BACKGROUND", 2}}, -1, 78, 2},
                    LayerCase{"no COAST/SEA, entity on -1, byte 7 not 78", {{"BACKGROUND", 2}}, -1, 0, -1},
                    LayerCase{"no COAST/SEA, entity on 4", {{"BACKGROUND", 2}, {"ROADS", 4}}, 4, 78, 4},
                    LayerCase{"no BACKGROUND: -1 is written nowhere", {{"COAST/SEA", 4}}, 4, 78, 4},
                    LayerCase{"neither layer", nlohmann::json::object(), -1, 78, -1},
                    // Layer 0 is a layer like any other, on either side of the move.
                    LayerCase{"BACKGROUND is layer 0", {{"BACKGROUND", 0}, {"COAST/SEA", 4}}, 4, 78, 0},
                    LayerCase{"COAST/SEA is layer 0", {{"BACKGROUND", 2}, {"COAST/SEA", 0}}, 0, 78, 2}),
    [](const testing::TestParamInfo<LayerCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
