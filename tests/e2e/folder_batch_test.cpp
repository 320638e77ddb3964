// MCN, MTN, MCITN and MWM end to end: fcw32.exe runs the real XPTools.dll, whose folder browser
// the stand-in answers from the script, over folder trees built on disk; the test reads the
// files back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

// A template as it comes from an earlier run and from its own template.
constexpr char kTemplate[] = R"({"fcw32Drawing": 1, "entities": [
  {"type": "note", "name": "OnOpenMacro", "text": "MENUDM @old.mnu\r\n"},
  {"type": "note", "name": "Legend", "text": "kept"},
  {"type": "note", "name": "Resize 2", "text": "from the template"}
]})";
constexpr char kCatalogue[] = R"({"fcw32Drawing": 1, "entities": [
  {"type": "note", "name": "OnNewMacro", "text": "MENUDM @old.mnu\r\n"},
  {"type": "symbol", "children": [{"type": "note", "name": "Template", "text": "t"}, {"type": "symbolFlags", "flags": "0x2000"}]},
  {"type": "note", "name": "Legend", "text": "kept"}
]})";
constexpr char kOpen[] = R"({"fcw32Drawing": 1, "entities": [
  {"type": "note", "name": "OnOpenMacro", "text": "MENUDM @mine.mnu\r\n"},
  {"type": "note", "name": "Template", "text": "the open map's own"}
]})";
// Coast lines (kind 3 on COAST/SEA, 4) with and without the mark 78, one inside a symbol, and a
// settings record, in a file with its own layer table.
constexpr char kCoastMap[] = R"({"fcw32Drawing": 1,
  "layers": {"BACKGROUND": 1, "COAST/SEA": 4},
  "entities": [
    {"type": "geometry", "kind": 3, "points": [[0, 0], [10, 0]], "layer": 4, "byte7": 78},
    {"type": "geometry", "kind": 3, "points": [[0, 5], [10, 5]], "layer": 4, "byte7": 77},
    {"type": "symbol", "children": [{"type": "geometry", "kind": 3, "points": [[1, 1]], "layer": 4, "byte7": 78}]},
    {"type": "settings", "perUnitValues": [1, 2, 3, 4], "styleCode": "CASTLE3D", "styleValue": 0.75, "namePattern": "LABEL*"}
  ]})";
const std::string kPicture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

using Tree = std::map<std::string, std::string>;

// Every file below `root`, by relative path, with its bytes.
Tree Contents(const std::string& root) {
  Tree files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), root).string()] = e2e::ReadFile(entry.path().string());
  return files;
}

json Drawing(const std::string& path) { return json::parse(e2e::ReadFile(path), nullptr, false); }

std::vector<std::string> FilePaths(const e2e::Session& s, const std::string& call) {
  std::vector<std::string> paths;
  for (const json& e : s.Named("file"))
    if (e["call"] == call) paths.push_back(e["path"]);
  return paths;
}

TEST(FolderBatchSession, McnWritesTemplatesAndCataloguesAndSkipsTheRest) {
  TempFolder tree;
  tree.File("MAP.FCT", kTemplate);
  tree.File("sub\\SYMS.FSC", kCatalogue);
  tree.File("pic.png", kPicture);
  tree.File(".hidden.fct", kTemplate);
  tree.File(".cache\\inner.fct", kTemplate);
  TempFolder elsewhere;
  elsewhere.File("open.json", kOpen);
  const std::string open = elsewhere.Path("open.json");

  const e2e::Session s = e2e::RunHost("MCN\n" + tree.root() + "\n", {"--open", open});
  ExpectCleanRun(s);
  const auto browse = s.Named("browse");
  ASSERT_EQ(browse.size(), 1u) << s.output;
  EXPECT_EQ(browse[0]["title"], "Please select a folder");
  EXPECT_EQ(browse[0]["flags"], 1);

  // Everything is listed before anything is loaded; the image is offered and refused; dot
  // names and what lies below them are never offered.
  EXPECT_EQ(FilePaths(s, "DLLoad"),
            (std::vector<std::string>{tree.Path("MAP.FCT"), tree.Path("pic.png"), tree.Path("sub\\SYMS.FSC")}));
  EXPECT_EQ(FilePaths(s, "DLSave"), (std::vector<std::string>{tree.Path("MAP.FCT"), tree.Path("sub\\SYMS.FSC")}));
  EXPECT_EQ(FilePaths(s, "DLDestroy"), (std::vector<std::string>{tree.Path("MAP.FCT"), tree.Path("sub\\SYMS.FSC")}));

  const json map = Drawing(tree.Path("MAP.FCT"));
  ASSERT_FALSE(map.is_discarded());
  EXPECT_EQ(NoteNames(map["entities"]), (std::vector<std::string>{"Legend", "OnOpenMacro", "OnNewMacro"}));
  EXPECT_EQ(map["entities"][1]["text"], kCastle);
  EXPECT_EQ(map["entities"][2]["text"], kCastle);

  const json syms = Drawing(tree.Path("sub\\SYMS.FSC"));
  ASSERT_FALSE(syms.is_discarded());
  EXPECT_EQ(NoteNames(syms["entities"]), std::vector<std::string>{"Legend"});
  EXPECT_TRUE(NoteNames(syms["entities"][0]["children"]).empty());

  const Tree after = Contents(tree.root());
  EXPECT_EQ(after.at("pic.png"), kPicture);
  EXPECT_EQ(after.at(".hidden.fct"), kTemplate);
  EXPECT_EQ(after.at(".cache\\inner.fct"), kTemplate);
  EXPECT_EQ(after.size(), 5u) << "no file left behind by the saves";

  // The open drawing is neither changed nor saved.
  EXPECT_EQ(e2e::ReadFile(open), kOpen);
  const auto changes = s.Named("changes");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0]["records"].empty() && changes[0]["erased"].empty() && changes[0]["appended"].empty())
      << changes[0].dump();
  EXPECT_EQ(s.Count("message"), 0);
  EXPECT_EQ(s.Count("cmdend"), 1);
}

struct StyleCase {
  const char* command;
  const char* text;
  bool ww2;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.command; }

class FolderStyleSession : public testing::TestWithParam<StyleCase> {};

// Each command writes its own style, to a drawing of any other extension as "OnOpenMacro" only;
// only MWM makes the WWII changes, with the loaded file's own layer numbers.
TEST_P(FolderStyleSession, WritesItsStyleIntoEveryDrawing) {
  const StyleCase& c = GetParam();
  TempFolder tree;
  tree.File("Coast.FCW", kCoastMap);
  const e2e::Session s = e2e::RunHost(std::string(c.command) + "\n" + tree.root() + "\n");
  ExpectCleanRun(s);
  const json saved = Drawing(tree.Path("Coast.FCW"));
  ASSERT_FALSE(saved.is_discarded()) << s.output;
  const json& top = saved["entities"];
  const json original = json::parse(kCoastMap)["entities"];
  EXPECT_EQ(NoteNames(top), std::vector<std::string>{"OnOpenMacro"});
  EXPECT_EQ(top.back()["text"], c.text);
  EXPECT_EQ(top[0]["layer"], c.ww2 ? 1 : 4);
  EXPECT_EQ(top[1]["layer"], 4);
  EXPECT_EQ(top[2]["children"][0], original[2]["children"][0]);
  if (c.ww2) {
    EXPECT_EQ(top[3]["styleCode"], "WW2IA");
    EXPECT_EQ(top[3]["styleValue"], 1.0);
    EXPECT_EQ(top[3]["namePattern"], "TEXT*");
    EXPECT_EQ(top[3]["perUnitValues"], original[3]["perUnitValues"]);
  } else {
    EXPECT_EQ(top[3], original[3]);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, FolderStyleSession,
                         testing::Values(StyleCase{"MCN", kCastle, false}, StyleCase{"MTN", kTemple, false},
                                         StyleCase{"MCITN", kCit, false}, StyleCase{"MWM", kWw2, true}),
                         [](const auto& info) { return std::string(info.param.command); });

// Without a folder the command ends silently and nothing on disk changes.
TEST(FolderBatchSession, NoFolderChosenTouchesNoFile) {
  TempFolder tree;
  tree.File("MAP.FCT", kTemplate);
  tree.File("sub\\SYMS.FSC", kCatalogue);
  tree.File("pic.png", kPicture);
  const Tree before = Contents(tree.root());
  struct Case {
    const char* name;
    std::string answer;
  };
  for (const Case& c : {Case{"cancelled", "!cancel"}, Case{"a virtual folder", "!virtual"},
                        Case{"nothing typed", ""}, Case{"a folder that is not there", tree.Path("gone")}}) {
    SCOPED_TRACE(c.name);
    const std::string script = "MWM\n" + c.answer + "\n";
    const e2e::Session s = e2e::RunHost(script);
    ExpectCleanRun(s);
    EXPECT_EQ(s.Count("browse"), 1) << s.output;
    EXPECT_EQ(s.Count("file"), 0) << s.output;
    EXPECT_EQ(s.Count("message"), 0) << s.output;
    EXPECT_EQ(s.Count("cmdend"), 1);
    EXPECT_EQ(Contents(tree.root()), before);
  }
}

// A drive letter of the test's own, mapped to the tree through Wine's dosdevices folder.
class MappedDrive {
 public:
  explicit MappedDrive(const std::string& folder) {
    const char* prefix = std::getenv("WINEPREFIX");
    const std::string unixFolder = standin::wine::UnixPath(folder);
    if (!prefix || unixFolder.empty()) return;
    for (char letter = 'y'; letter >= 'm' && !letter_; --letter) {
      const std::string root = std::string(1, letter) + ":\\";
      if (GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
      link_ = std::string(prefix) + "/dosdevices/" + letter + ":";
      if (standin::wine::RunUnix("/bin/ln -s \"" + unixFolder + "\" \"" + link_ + "\"",
                                 [&] { return standin::wine::Exists(root); }))
        letter_ = static_cast<char>(letter - 'a' + 'A');
    }
  }
  ~MappedDrive() {
    if (link_.empty()) return;
    standin::wine::RunUnix("/bin/rm -f \"" + link_ + "\"", [&] { return !letter_ || !standin::wine::Exists(Root()); });
  }
  char letter() const { return letter_; }
  std::string Root() const { return std::string(1, letter_) + ":\\"; }

 private:
  char letter_ = 0;
  std::string link_;
};

// The root comes back as "Y:\", so the pattern and every path found carry "\\".
TEST(FolderBatchSession, ADrivesRootGivesPathsWithADoubledBackslash) {
  TempFolder tree;
  tree.File("MAP.FCT", kTemplate);
  tree.File("sub\\b.fcw", kCatalogue);
  const MappedDrive drive(tree.root());
  ASSERT_NE(drive.letter(), 0) << "no drive letter could be mapped";
  const std::string root = drive.Root();

  const e2e::Session s = e2e::RunHost("MCN\n" + root + "\n");
  ExpectCleanRun(s);
  const auto answers = s.Named("answer");
  ASSERT_EQ(answers.size(), 1u) << s.output;
  EXPECT_EQ(answers[0]["text"], root);
  const std::vector<std::string> expected{root + "\\MAP.FCT", root + "\\sub\\b.fcw"};
  EXPECT_EQ(FilePaths(s, "DLLoad"), expected);
  EXPECT_EQ(FilePaths(s, "DLSave"), expected);
  EXPECT_EQ(NoteNames(Drawing(tree.Path("MAP.FCT"))["entities"]),
            (std::vector<std::string>{"Legend", "OnOpenMacro", "OnNewMacro"}));
  EXPECT_EQ(NoteNames(Drawing(tree.Path("sub\\b.fcw"))["entities"]), (std::vector<std::string>{"Legend", "OnOpenMacro"}));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Folder trees with links in them. Under Wine a link to a folder is listed as a plain folder, so
// only where each folder really lies tells a loop or a way out of the tree.

constexpr char kPlainMap[] = R"({"fcw32Drawing": 1, "entities": [{"type": "note", "name": "Legend", "text": "kept"}]})";

// How often each path was handed to DLLoad and DLSave, by the file it really is.
struct Handled {
  std::map<std::string, int> loads, saves;
};

Handled HandledFiles(const e2e::Session& s) {
  Handled h;
  for (const json& e : s.Named("file")) {
    const std::string real = standin::wine::FinalPath(e["path"].get<std::string>());
    if (e["call"] == "DLLoad") ++h.loads[real];
    if (e["call"] == "DLSave") ++h.saves[real];
  }
  return h;
}

std::map<std::string, int> Once(const TempFolder& tree, const std::vector<std::string>& files) {
  std::map<std::string, int> once;
  for (const std::string& f : files) once[standin::wine::FinalPath(tree.Path(f))] = 1;
  return once;
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;  // at, target ("" is the tree's folder)
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class FolderLinkSession : public testing::TestWithParam<std::tuple<const char*, LinkCase>> {};

// Every command, on trees whose links lead back into them: each drawing is loaded and saved
// exactly once, the command ends once, and nothing outside the chosen folder is touched.
TEST_P(FolderLinkSession, EachDrawingIsHandledOnceAndNothingOutsideIsTouched) {
  const auto& [command, c] = GetParam();
  TempFolder cell;
  const std::vector<std::string> drawings{"tree\\A.FCW", "tree\\b.fcw", "tree\\sub\\c.fcw", "tree\\sub\\deeper\\d.fcw"};
  for (const std::string& d : drawings) cell.File(d, kPlainMap);
  cell.File("outside\\sentinel.fcw", kPlainMap);
  cell.File("outside\\also\\kept.fcw", kPlainMap);
  for (const auto& [at, target] : c.links)
    ASSERT_TRUE(cell.Link(at, *target ? cell.Path(target) : cell.Path("tree"))) << "no link at " << at;

  const e2e::Session s = e2e::RunHost(std::string(command) + "\n" + cell.Path("tree") + "\n");
  ExpectCleanRun(s);
  EXPECT_EQ(s.Count("cmdend"), 1);
  EXPECT_EQ(s.Count("message"), 0) << s.output;
  const Handled h = HandledFiles(s);
  EXPECT_EQ(h.loads, Once(cell, drawings)) << s.output.substr(0, 4000);
  EXPECT_EQ(h.saves, Once(cell, drawings));
  for (const std::string& d : drawings)
    EXPECT_NE(e2e::ReadFile(cell.Path(d)).find("OnOpenMacro"), std::string::npos) << d;
  EXPECT_EQ(e2e::ReadFile(cell.Path("outside\\sentinel.fcw")), kPlainMap);
  EXPECT_EQ(e2e::ReadFile(cell.Path("outside\\also\\kept.fcw")), kPlainMap);
}

const LinkCase kLinkCases[] = {
    {"two links back to their own folder", {{"tree\\a", ""}, {"tree\\b", ""}}},
    {"two links back to a parent, deep down", {{"tree\\sub\\deeper\\a", "tree\\sub"}, {"tree\\sub\\deeper\\b", "tree\\sub"}}},
    {"a link back to the top", {{"tree\\sub\\back", ""}}},
    {"a link out of the tree and one that stays inside",
     {{"tree\\out_link", "outside"}, {"tree\\in_link", "tree\\sub\\deeper"}, {"tree\\sub\\up", "."}}},
    {"a drawing linked from outside", {{"tree\\linked.fcw", "outside\\sentinel.fcw"}}},
};

INSTANTIATE_TEST_SUITE_P(Links, FolderLinkSession,
                         testing::Combine(testing::Values("MCN", "MTN", "MCITN", "MWM"), testing::ValuesIn(kLinkCases)),
                         [](const auto& info) {
                           std::string name = std::string(std::get<0>(info.param)) + "_" + std::to_string(info.index % 5);
                           return name;
                         });

// One link back to the top of a tree of many drawings: each is loaded and saved once, not once
// per round through the link.
TEST(FolderBatchSession, ALinkBackToTheTopOfManyDrawingsHandlesEachOnce) {
  TempFolder cell;
  std::vector<std::string> drawings;
  for (int folder = 0; folder < 5; ++folder)
    for (int i = 0; i < 8; ++i) drawings.push_back("tree\\f" + std::to_string(folder) + "\\m" + std::to_string(i) + ".fcw");
  for (const std::string& d : drawings) cell.File(d, kPlainMap);
  ASSERT_TRUE(cell.Link("tree\\f2\\back", cell.Path("tree")));
  const e2e::Session s = e2e::RunHost("MCN\n" + cell.Path("tree") + "\n");
  ExpectCleanRun(s);
  const Handled h = HandledFiles(s);
  EXPECT_EQ(h.loads, Once(cell, drawings));
  EXPECT_EQ(h.saves, Once(cell, drawings));
  EXPECT_EQ(s.Count("cmdend"), 1);
}

// ---------------------------------------------------------------------------------------------
// Saves that fail: the batch goes on, and says once at its end which files were not written.

bool MakeReadOnly(const std::string& path) { return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }
bool IsReadOnly(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

TEST(FolderBatchSession, ReadOnlyDrawingsAreNamedOnceAtTheEndAndTheRestAreWritten) {
  constexpr char kSaid[] = "Folder batch\nThe batch went on, but these files could not be written:\n";
  struct Case {
    const char* name;
    std::vector<std::string> files;     // in the order the batch meets them
    std::vector<std::string> readOnly;  // of them
    std::vector<std::string> options;
    std::vector<std::string> notWritten;
    std::string message;  // empty: no message
  };
  const std::vector<std::string> three{"a.fcw", "m.fcw", "sub\\z.fcw"};
  const std::vector<std::string> seven{"a.fcw", "m.fcw", "r1.fcw", "r2.fcw", "r3.fcw", "r4.fcw", "sub\\z.fcw"};
  const Case cases[] = {
      {"every save succeeds", three, {}, {}, {}, ""},
      {"one read-only drawing in the middle", three, {"m.fcw"}, {}, {"m.fcw"}, std::string(kSaid) + "m.fcw"},
      {"read-only drawings at both ends", three, {"a.fcw", "sub\\z.fcw"}, {}, {"a.fcw", "sub\\z.fcw"},
       std::string(kSaid) + "a.fcw\nsub\\z.fcw"},
      {"a save the host refuses", three, {}, {"--fail-save", "2"}, {"m.fcw"}, std::string(kSaid) + "m.fcw"},
      {"more than five", seven, seven, {}, seven, std::string(kSaid) + "a.fcw\nm.fcw\nr1.fcw\nr2.fcw\nr3.fcw\nand 2 more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder cell;
    for (const std::string& f : c.files) cell.File(f, kPlainMap);
    for (const std::string& f : c.readOnly) ASSERT_TRUE(MakeReadOnly(cell.Path(f)));

    const e2e::Session s = e2e::RunHost("MCN\n" + cell.root() + "\n", c.options);
    ExpectCleanRun(s);
    EXPECT_EQ(s.Count("cmdend"), 1);
    const auto messages = s.Named("message");
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty()) << s.output;
    } else {
      ASSERT_EQ(messages.size(), 1u) << s.output;
      EXPECT_EQ(messages[0]["mode"], "error");
      EXPECT_EQ(messages[0]["text"], c.message);
    }
    // Every drawing was offered its save: the batch went on after each failure.
    std::vector<std::string> offered;
    for (const std::string& f : c.files) offered.push_back(cell.Path(f));
    EXPECT_EQ(FilePaths(s, "DLSave"), offered);
    for (const std::string& f : c.files) {
      const bool failed = std::find(c.notWritten.begin(), c.notWritten.end(), f) != c.notWritten.end();
      EXPECT_EQ(e2e::ReadFile(cell.Path(f)).find("OnOpenMacro") != std::string::npos, !failed) << f;
    }
    for (const std::string& f : c.readOnly) EXPECT_TRUE(IsReadOnly(cell.Path(f))) << f << " lost its read-only attribute";
  }
}

}  // namespace
