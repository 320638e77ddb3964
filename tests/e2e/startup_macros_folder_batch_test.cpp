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
#include "readers.h"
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
  return readers::PathsOf(s.Named("file"), call);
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
  constexpr char kSaid[] = "MCN\nThe batch went on, but these files could not be written:\n";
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

namespace {

// ---------------------------------------------------------------------------------------------
// Files the batch met but could not read or write back: every one is named or counted in the
// one message at the batch's end, whatever happened to it on disk.

constexpr char kNoted[] = "OnOpenMacro";
constexpr char kRead[] = "MCN\nThe batch went on, but these files could not be read:\n";
constexpr char kWrittenToo[] = "\nThese files could not be written:\n";
constexpr char kWritten[] = "MCN\nThe batch went on, but these files could not be written:\n";

bool Noted(const std::string& path) { return e2e::ReadFile(path).find(kNoted) != std::string::npos; }

std::string OnlyError(const e2e::Session& s) {
  const std::vector<std::string> errors = e2e::Errors(s);
  EXPECT_EQ(errors.size(), 1u) << s.output;
  EXPECT_EQ(s.Count("message"), static_cast<int>(errors.size())) << "no other message";
  return errors.empty() ? std::string() : errors.back();
}

// Another program acts on the disk right after one of the batch's loads (--after-load); the
// files before it are written, the one it held is not written over, and the rest are said.
TEST(FolderBatchSession, WhatAnotherProgramDoesBetweenLoadAndSaveIsSaidNotOverwritten) {
  struct Case {
    const char* name;
    std::string afterLoad;
    std::vector<std::string> noted;    // got their notes, where they are now
    std::vector<std::string> intact;   // as they were (or as the other program left them)
    std::string message;
  };
  // Loads in the order a.fcw, sub\s.fcw, sub\t.fcw, z.fcw.
  const Case cases[] = {
      {"a sub-folder moved away after one of its drawings was loaded", "2:move", {"tree\\a.fcw", "tree\\z.fcw"},
       {"tree\\sub-moved\\s.fcw", "tree\\sub-moved\\t.fcw"},
       std::string(kRead) + "sub\\t.fcw" + kWrittenToo + "sub\\s.fcw"},
      {"the chosen folder unplugged after the first load", "1:unplug", {},
       {"tree-unplugged\\a.fcw", "tree-unplugged\\sub\\s.fcw", "tree-unplugged\\sub\\t.fcw", "tree-unplugged\\z.fcw"},
       std::string(kRead) + "sub\\s.fcw\nsub\\t.fcw\nz.fcw" + kWrittenToo + "a.fcw"},
      {"a drawing held open without sharing by another program after its load", "3:lock",
       {"tree\\a.fcw", "tree\\sub\\s.fcw", "tree\\z.fcw"}, {"tree\\sub\\t.fcw"}, std::string(kWritten) + "sub\\t.fcw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder cell;
    for (const char* f : {"tree\\a.fcw", "tree\\sub\\s.fcw", "tree\\sub\\t.fcw", "tree\\z.fcw"}) cell.File(f, kPlainMap);
    const e2e::Session s = e2e::RunHost("MCN\n" + cell.Path("tree") + "\n", {"--after-load", c.afterLoad});
    ExpectCleanRun(s);
    EXPECT_EQ(s.Count("cmdend"), 1);
    EXPECT_EQ(OnlyError(s), c.message);
    for (const std::string& f : c.noted) EXPECT_TRUE(Noted(cell.Path(f))) << f;
    for (const std::string& f : c.intact) EXPECT_EQ(e2e::ReadFile(cell.Path(f)), kPlainMap) << f;
  }
}

// The replacement another program put in place after the load is not overwritten with the old
// drawing and its notes.
TEST(FolderBatchSession, ADrawingReplacedAfterItsLoadIsNotSavedOverAndIsNamed) {
  TempFolder cell;
  cell.File("a.fcw", kPlainMap);
  cell.File("b.fcw", kPlainMap);
  cell.File("c.fcw", kPlainMap);
  const e2e::Session s = e2e::RunHost("MCN\n" + cell.root() + "\n", {"--after-load", "2:replace"});
  ExpectCleanRun(s);
  EXPECT_EQ(OnlyError(s), std::string(kWritten) + "b.fcw");
  const json b = Drawing(cell.Path("b.fcw"));
  ASSERT_FALSE(b.is_discarded());
  EXPECT_EQ(NoteNames(b["entities"]), std::vector<std::string>{"Replaced"}) << "the other program's drawing stays";
  EXPECT_TRUE(Noted(cell.Path("a.fcw")));
  EXPECT_TRUE(Noted(cell.Path("c.fcw")));
  EXPECT_EQ(FilePaths(s, "DLSave"), (std::vector<std::string>{cell.Path("a.fcw"), cell.Path("c.fcw")}));
}

// A drawing another program holds open without sharing cannot be loaded; it is named beside the
// read-only one, while a picture, which is no drawing, is passed over as before.
TEST(FolderBatchSession, DrawingsThatCannotBeReadAreNamedBesideThoseThatCannotBeWritten) {
  TempFolder cell;
  for (const char* f : {"a.fcw", "held.fcw", "ro.fcw", "z.fcw"}) cell.File(f, kPlainMap);
  cell.File("pic.png", kPicture);
  ASSERT_TRUE(MakeReadOnly(cell.Path("ro.fcw")));
  const HANDLE held = CreateFileA(cell.Path("held.fcw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const e2e::Session s = e2e::RunHost("MCN\n" + cell.root() + "\n");
  CloseHandle(held);
  ExpectCleanRun(s);
  EXPECT_EQ(OnlyError(s), std::string(kRead) + "held.fcw" + kWrittenToo + "ro.fcw");
  EXPECT_TRUE(Noted(cell.Path("a.fcw")));
  EXPECT_TRUE(Noted(cell.Path("z.fcw")));
  EXPECT_EQ(e2e::ReadFile(cell.Path("held.fcw")), kPlainMap);
  EXPECT_EQ(e2e::ReadFile(cell.Path("pic.png")), kPicture);
  SetFileAttributesA(cell.Path("ro.fcw").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// More than five of each kind: the first five by name, then how many more.
TEST(FolderBatchSession, ManyFilesNotReadAreCountedAfterTheFirstFive) {
  TempFolder cell;
  std::vector<std::string> files;
  for (int i = 1; i <= 8; ++i) files.push_back("tree\\f" + std::to_string(i) + ".fcw");
  for (const std::string& f : files) cell.File(f, kPlainMap);
  const e2e::Session s = e2e::RunHost("MCN\n" + cell.Path("tree") + "\n", {"--after-load", "1:unplug"});
  ExpectCleanRun(s);
  EXPECT_EQ(OnlyError(s), std::string(kRead) + "f2.fcw\nf3.fcw\nf4.fcw\nf5.fcw\nf6.fcw\nand 2 more." + kWrittenToo +
                              "f1.fcw");
}

// The message at a batch's end names the command that ran it, as every stop message does.
TEST(FolderBatchSession, TheMessageAtTheEndNamesItsCommand) {
  for (const char* command : {"MCN", "MTN", "MCITN", "MWM"}) {
    SCOPED_TRACE(command);
    TempFolder cell;
    cell.File("a.fcw", kPlainMap);
    cell.File("ro.fcw", kPlainMap);
    ASSERT_TRUE(MakeReadOnly(cell.Path("ro.fcw")));
    const e2e::Session s = e2e::RunHost(std::string(command) + "\n" + cell.root() + "\n");
    SetFileAttributesA(cell.Path("ro.fcw").c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectCleanRun(s);
    EXPECT_EQ(OnlyError(s), std::string(command) + "\nThe batch went on, but these files could not be written:\nro.fcw");
    EXPECT_TRUE(Noted(cell.Path("a.fcw")));
  }
}

// Full paths of 256 to 259 characters are valid; each drawing there gets its notes.
TEST(FolderBatchSession, DrawingsWhoseFullPathsAre256To259CharactersLongAreHandled) {
  TempFolder cell;
  const std::string base = cell.Path("tree");
  // A folder of 200 characters (a host saves through a temporary file beside the drawing, whose
  // name needs 14 more), and names that make the paths as long as wanted.
  ASSERT_LT(base.size(), 190u) << "the temporary folder's path is too long for this test";
  const std::size_t padding = 200 - base.size() - 1;
  const std::string folder = "tree\\" + std::string(padding, 'p');
  std::vector<std::string> files;
  for (std::size_t length = 256; length <= 259; ++length) {
    const std::string name = std::string(length - 201 - 4, 'n') + ".fcw";
    files.push_back(folder + "\\" + name);
    ASSERT_EQ(cell.Path(files.back()).size(), length);
    cell.File(files.back(), kPlainMap);
  }
  const e2e::Session s = e2e::RunHost("MCN\n" + base + "\n");
  ExpectCleanRun(s);
  EXPECT_EQ(s.Count("message"), 0) << s.output;
  for (const std::string& f : files) EXPECT_TRUE(Noted(cell.Path(f))) << cell.Path(f).size() << " characters";
}

// A file link in the folder to a drawing of the folder: the real file is loaded and saved, once,
// and the link stays a link; one to a drawing no other name in the folder leads to brings that
// drawing in, as a folder link does.
TEST(FolderBatchSession, AFileLinkToADrawingOfTheFolderWritesTheRealFileOnce) {
  TempFolder cell;
  cell.File("tree\\m1.fcw", kPlainMap);
  cell.File("tree\\.store\\only.fcw", kPlainMap);
  ASSERT_TRUE(cell.Link("tree\\alias.fcw", cell.Path("tree\\m1.fcw")));
  ASSERT_TRUE(cell.Link("tree\\shown.fcw", cell.Path("tree\\.store\\only.fcw")));
  const e2e::Session s = e2e::RunHost("MCN\n" + cell.Path("tree") + "\n");
  ExpectCleanRun(s);
  EXPECT_EQ(s.Count("message"), 0) << s.output;
  const Handled h = HandledFiles(s);
  EXPECT_EQ(h.loads, Once(cell, {"tree\\m1.fcw", "tree\\.store\\only.fcw"}));
  EXPECT_EQ(h.saves, Once(cell, {"tree\\m1.fcw", "tree\\.store\\only.fcw"}));
  EXPECT_TRUE(Noted(cell.Path("tree\\m1.fcw")));
  EXPECT_TRUE(Noted(cell.Path("tree\\.store\\only.fcw")));
  // Still links: they lead to the written files.
  EXPECT_EQ(standin::wine::FinalPath(cell.Path("tree\\alias.fcw")), standin::wine::FinalPath(cell.Path("tree\\m1.fcw")));
  EXPECT_EQ(standin::wine::FinalPath(cell.Path("tree\\shown.fcw")),
            standin::wine::FinalPath(cell.Path("tree\\.store\\only.fcw")));
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A file made under a name the Windows path rules would change (a trailing full stop or blank).
bool MakeFileW(const std::wstring& path, const std::string& bytes) {
  const HANDLE h = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  return CloseHandle(h) && ok;
}

std::string ReadFileW(const std::wstring& path) {
  const HANDLE h = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes(1 << 16, '\0');
  DWORD n = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
  bytes.resize(n);
  return bytes;
}

// Names the host's code page cannot spell (Cyrillic, CJK, an emoji; names with a trailing full
// stop or blank) are reached through their short names; a best-fit look-alike of another file's
// name ("ａ.fcw" for "a.fcw") or of a way out ("＼..＼outside.fcw") reaches its own file, and the
// file outside is not touched.
TEST(FolderBatchSession, NamesOutsideTheCodePageAreReachedThroughTheirShortNames) {
  TempFolder cell;
  cell.File("outside.fcw", kPlainMap);
  cell.File("tree\\a.fcw", kPlainMap);
  const std::wstring tree = Wide(cell.Path("tree"));
  const std::vector<std::wstring> names{L"\x041a\x0430\x0440\x0442\x0430.fcw",          // Карта.fcw
                                        L"\x5730\x56f3.fcw",                            // 地図.fcw
                                        L"\xd83d\xde00.fcw",                            // an emoji
                                        L"trailing dot.fcw.",      L"trailing blank.fcw ",
                                        L"\xff41.fcw",                                  // ａ.fcw
                                        L"\xff3c..\xff3coutside.fcw",                   // ＼..＼outside.fcw
                                        L"\x041f\x0430\x043f\x043a\x0430\\inner.fcw"};  // Папка\inner.fcw
  CreateDirectoryW((L"\\\\?\\" + tree + L"\\\x041f\x0430\x043f\x043a\x0430").c_str(), nullptr);
  for (const std::wstring& n : names) ASSERT_TRUE(MakeFileW(tree + L"\\" + n, kPlainMap)) << names.size();
  const e2e::Session s = e2e::RunHost("MCN\n" + cell.Path("tree") + "\n");
  ExpectCleanRun(s);
  EXPECT_EQ(s.Count("message"), 0) << s.output;
  EXPECT_EQ(FilePaths(s, "DLSave").size(), names.size() + 1) << s.output;
  EXPECT_TRUE(Noted(cell.Path("tree\\a.fcw")));
  for (const std::wstring& n : names)
    EXPECT_NE(ReadFileW(tree + L"\\" + n).find(kNoted), std::string::npos) << "name " << names.size() << ": "
                                                                           << std::string(n.begin(), n.end());
  EXPECT_EQ(e2e::ReadFile(cell.Path("outside.fcw")), kPlainMap);
}

}  // namespace
