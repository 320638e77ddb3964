#include <windows.h>

#include <cstring>
#include <vector>

#include "host/drawings/drawing_file.h"
#include "host/session/host_root.h"
#include "plugin/commands.h"
#include "startup_macros/startup_notes.h"
#include "expected_texts.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"
#include "unit/note_records.h"

namespace {

using expected::kCastle;
using expected::kCit;
using expected::kTemple;
using expected::kWw2;

using readers::IsNote;
using readers::NameOf;
using readers::NoteNames;
using readers::TextOf;

class StartupNotes : public HostTest {
 protected:
  // A top of 0 means the open drawing. The map replaces the whole layer table, so a name left out
  // of it is a layer the drawing does not have.
  void SetLayers(std::map<std::string, std::int32_t> layers, host::ListHandle top = 0) {
    standin::Host::Get().store.DrawingOf(top ? top : drawing)->layers = std::move(layers);
  }
};

TEST_F(StartupNotes, CastleReplacesOldNotesAtEveryDepthWithOneOpenMacro) {
  Add(standin::MakeNote("OnOpenMacro", "old macro"));
  Add(standin::MakeNote("Copyright", "kept"));
  standin::Record* symbol = Add(standin::MakeSymbol());
  const host::ListHandle contents = SubListOf(symbol);
  Add(standin::MakeNote("Template", ""), contents);
  Add(standin::MakeGeometry(2, {{1, 2}}), contents);
  Add(standin::MakeNote("OnNewMacroX", ""));
  Add(standin::MakeNote("ONNEWMACRO", ""));
  Add(standin::MakeNote("onopenmacro", ""));
  Add(standin::MakeNote("Resiz", ""));
  Add(standin::MakeNote("Resize 2", ""));
  Add(standin::MakeNote("Templates", ""));

  Run(xp::CastleNotes, {}, "CN");

  const auto top = Entities();
  // The survivors keep their order and the new note comes last, which is why top.back() is the one
  // to read below.
  EXPECT_EQ(NoteNames(top), (std::vector<std::string>{"Copyright", "ONNEWMACRO", "onopenmacro", "Resiz", "OnOpenMacro"}));
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(TextOf(top.back()), kCastle);
  // A note record takes 63 bytes besides its text, so this one is 165 bytes long.
  EXPECT_EQ(top.back()->size(), 63u + 102u);
  const auto inside = Entities(contents);
  // Only the note goes from the symbol's contents. The geometry beside it stays, and no new note
  // is added at this depth.
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_FALSE(IsNote(inside[0]));
  EXPECT_TRUE(Named("message").empty());
  EXPECT_EQ(Named("cmdend").size(), 1u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// The length is written out by hand next to the text, so the size of the record is checked against
// a number that does not come from the text itself.
struct StyleCase {
  const char* command;
  host::CommandHandler handler;
  const char* text;
  std::size_t length;
};

// GoogleTest finds this overload by argument lookup and prints the command's name for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.command; }

class StyleCommand : public StartupNotes, public testing::WithParamInterface<StyleCase> {};

TEST_P(StyleCommand, AppendsTheStylesMacroOnceHoweverOftenItRuns) {
  const StyleCase& c = GetParam();
  ASSERT_EQ(std::strlen(c.text), c.length);
  Add(standin::MakeGeometry(2, {}));
  Run(c.handler, {}, c.command);
  // The second run has to delete the note of the first before it appends its own. Otherwise there
  // would be three top-level records instead of the geometry and one note.
  Run(c.handler, {}, c.command);
  const auto top = Entities();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(NameOf(top[1]), "OnOpenMacro");
  EXPECT_EQ(TextOf(top[1]), c.text);
  // The length stored in the record has to agree with the text as well: 63 + 97 = 160 for the
  // Temple style.
  EXPECT_EQ(host::entity::Length::read(top[1]->data()), 63u + c.length);
  EXPECT_EQ(Named("cmdend").size(), 2u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

INSTANTIATE_TEST_SUITE_P(Styles, StyleCommand,
                         testing::Values(StyleCase{"CN", xp::CastleNotes, kCastle, 102},
                                         StyleCase{"TN", xp::TempleNotes, kTemple, 97},
                                         StyleCase{"CITN", xp::CitNotes, kCit, 95},
                                         StyleCase{"WM", xp::Ww2Notes, kWw2, 90}),
                         [](const auto& info) { return std::string(info.param.command); });

// The appended names are listed in the order the notes must appear, since the test compares whole
// sequences.
struct PathCase {
  const char* path;  // nullptr: the open drawing
  std::vector<std::string> appended;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << (c.path ? c.path : "(no path)"); }

class PathRules : public StartupNotes, public testing::WithParamInterface<PathCase> {};

TEST_P(PathRules, TheKindOfFileComesFromThePathAlone) {
  Add(standin::MakeNote("OnOpenMacro", "old"));
  Add(standin::MakeNote("OnNewMacro", "old"));
  Add(standin::MakeNote("Legend", ""));
  // The 0 selects the open drawing, and the path is only a string here: no file of that name is
  // opened. So the same drawing gets different notes depending on the path alone.
  EXPECT_TRUE(xp::WriteStartupNotes(xp::GetStartupStyle(xp::StartupStyleId::Temple), 0, GetParam().path));
  // "Legend" is the only note that survives the deletion. For a path with ".fsc" it is also the
  // only one left, because the old macros are deleted even when nothing is appended.
  std::vector<std::string> expected{"Legend"};
  expected.insert(expected.end(), GetParam().appended.begin(), GetParam().appended.end());
  const auto top = Entities();
  EXPECT_EQ(NoteNames(top), expected);
  // Starts at 1 to pass over "Legend". OnOpenMacro and OnNewMacro both carry the same text.
  for (std::size_t i = 1; i < top.size(); ++i) EXPECT_EQ(TextOf(top[i]), kTemple);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

const std::vector<std::string> kOpenOnly{"OnOpenMacro"};
const std::vector<std::string> kOpenAndNew{"OnOpenMacro", "OnNewMacro"};

// ".fsc" outranks ".fct": a path that holds both gets no notes. The dot is part of the match, so
// "mapfct" counts as an ordinary drawing, as do an empty path and no path at all.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathRules,
    testing::Values(PathCase{nullptr, kOpenOnly}, PathCase{"c:\\maps\\harbour.fcw", kOpenOnly},
                    PathCase{"c:\\maps\\map.fct", kOpenAndNew}, PathCase{"c:\\maps\\syms.fsc", {}},
                    // plain substrings anywhere, folders included
                    PathCase{"c:\\old.fct\\harbour.fcw", kOpenAndNew}, PathCase{"c:\\a.fsc\\map.fct", {}},
                    PathCase{"c:\\maps\\map.fctx", kOpenAndNew}, PathCase{"c:\\maps\\mapfct", kOpenOnly},
                    // case-sensitive: the batch lower-cases paths before they get here
                    PathCase{"c:\\maps\\MAP.FCT", kOpenOnly}, PathCase{"c:\\maps\\SYMS.FSC", kOpenOnly},
                    PathCase{"", kOpenOnly}));

// The fixture shares its name with the command handler, so the handler has to be written
// xp::Ww2Notes in the test bodies.
class Ww2Notes : public StartupNotes {
 protected:
  static constexpr std::int16_t kBackground = 1;
  static constexpr std::int16_t kCoast = 4;
  static constexpr std::int16_t kOther = 2;

  // The layer and byte 7 are set in the bytes before Add, so the record enters the drawing
  // complete. A list of 0 puts it at the top level.
  standin::Record* AddKind(std::uint8_t kind, std::int16_t layer, std::uint8_t byte7, host::ListHandle list = 0) {
    standin::Bytes e = standin::MakeGeometry(kind, {{1, 1}});
    standin::SetLayer(e, layer);
    host::entity::Byte7::write(e.data(), byte7);
    return Add(e, list);
  }
  static std::int16_t LayerOf(const standin::Record* r) { return host::entity::Layer::read(r->data()); }
};

TEST_F(Ww2Notes, MovesOnlyTopLevelKindThreeOnCoastWithByte7Of78) {
  SetLayers({{"BACKGROUND", kBackground}, {"COAST/SEA", kCoast}, {"TEXT", kOther}});
  struct Case {
    std::uint8_t kind;
    std::int16_t layer;
    std::uint8_t byte7;
    std::int16_t after;
  };
  // The first row meets all three conditions and moves. Most of the others break just one: 77 and
  // 79 sit on either side of 78, kinds 2 and 5 on either side of 3. The last row is on the target
  // layer already.
  const Case cases[] = {{3, kCoast, 78, kBackground}, {3, kCoast, 77, kCoast},  {3, kCoast, 0, kCoast},
                        {3, kCoast, 79, kCoast},      {3, kOther, 78, kOther},  {2, kCoast, 78, kCoast},
                        {5, kCoast, 78, kCoast},      {3, kBackground, 78, kBackground}};
  std::vector<standin::Record*> top;
  for (const Case& c : cases) top.push_back(AddKind(c.kind, c.layer, c.byte7));
  standin::Record* group = Add(standin::MakeSymbol());
  // Meets all three conditions, so only its place inside the symbol keeps it on its layer.
  standin::Record* nested = AddKind(3, kCoast, 78, SubListOf(group));

  Run(xp::Ww2Notes, {}, "WM");

  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(LayerOf(top[i]), cases[i].after) << "case " << i;
  EXPECT_EQ(LayerOf(nested), kCoast);
  EXPECT_EQ(NoteNames(Entities()), std::vector<std::string>{"OnOpenMacro"});
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(Ww2Notes, RewritesEveryTopLevelSettingsRecordKeepingBytesAfterTheTexts) {
  // Longer than the new text, so there are old bytes left behind the new terminator to compare.
  const std::string longCode(200, 'C');
  const std::string longPattern = "A_LONG_OLD_PATTERN*";
  // The three start from long texts, from the defaults and from the very values the command
  // writes. The last must come out unchanged.
  std::vector<standin::Record*> settings = {
      Add(standin::MakeSettings({1, 2, 3, 4}, longCode, 7.5f, longPattern)),
      Add(standin::MakeSettings({5, 6, 7, 8})),
      Add(standin::MakeSettings({0, 0, 0, 0}, "WW2IA", 1.0f, "TEXT*")),
  };
  standin::Record* group = Add(standin::MakeSymbol());
  standin::Record* inner = Add(standin::MakeSettings({1, 1, 1, 1}, "INNER", 3.0f, "IN*"), SubListOf(group));
  const standin::Bytes innerBefore = inner->memory->Copy();
  std::vector<standin::Bytes> expected;
  for (standin::Record* r : settings) {
    standin::Bytes b = r->memory->Copy();
    host::settings::StyleValue::write(b.data(), 1.0f);
    // Six bytes are the five characters and the terminating zero, here and for the pattern below.
    // The rest of the field is expected to keep its old bytes.
    std::memcpy(b.data() + host::settings::StyleCode::offset, "WW2IA", 6);
    std::memcpy(b.data() + host::settings::kNamePatternOffset, "TEXT*", 6);
    expected.push_back(b);
  }

  Run(xp::Ww2Notes, {}, "WM");

  for (std::size_t i = 0; i < settings.size(); ++i) EXPECT_EQ(settings[i]->memory->Copy(), expected[i]) << "settings " << i;
  // the old texts go on after the new terminators
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings[0]->data() + host::settings::StyleCode::offset + 6)),
            longCode.substr(6));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings[0]->data() + host::settings::kNamePatternOffset + 6)),
            longPattern.substr(6));
  // A settings record inside a symbol is not rewritten, unlike notes, which are deleted at every
  // depth.
  EXPECT_EQ(inner->memory->Copy(), innerBefore);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// Both records have the full size of a settings record and differ in tag or sub-kind, so size
// alone must not make the command write into them.
TEST_F(Ww2Notes, SettingsRecordsOfOtherFamiliesAreLeftAlone) {
  standin::Bytes marker = standin::MakeSpecial(host::entity::kSymbolFlagsTag, 0, standin::kSettingsSize);
  standin::Bytes subKind2 = standin::MakeSpecial(host::entity::kCustomTag, 2, standin::kSettingsSize);
  standin::Record* a = Add(marker);
  standin::Record* b = Add(subKind2);
  Run(xp::Ww2Notes, {}, "WM");
  EXPECT_EQ(a->memory->Copy(), marker);
  EXPECT_EQ(b->memory->Copy(), subKind2);
}

TEST_F(Ww2Notes, MissingLayersAreTheNumbersTheHostGivesForThem) {
  // The stand-in answers -1 for a layer the drawing does not have. The numbers are compared as
  // they come, so an entity on -1 is on "COAST/SEA" when that is what the host says the name is;
  // but nothing is put onto -1, a layer that does not exist, when "BACKGROUND" is missing.
  struct Case {
    std::map<std::string, std::int32_t> layers;
    std::int16_t layer;
    std::int16_t after;
  };
  // Traced by row: with no layers the entity matches on -1 but has nowhere to go. In the second it
  // is on the coast but the target is missing. In the third -1 matches and it moves to 1. In the
  // fourth 4 is not -1, so it stays.
  const Case cases[] = {{{}, -1, -1},
                        {{{"COAST/SEA", kCoast}}, kCoast, kCoast},
                        {{{"BACKGROUND", kBackground}}, -1, kBackground},
                        {{{"BACKGROUND", kBackground}}, kCoast, kCoast}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layers.size() << " layers, entity on " << c.layer);
    // Every case gets a fresh drawing, as the notes and layers of the last one would otherwise
    // carry over. The drawing member has to be updated too, because SetLayers falls back on it.
    standin::Host::Get().store.Clear();
    drawing = standin::Host::Get().store.NewDrawing();
    standin::Host::Get().store.SetOpen(drawing);
    SetLayers(c.layers);
    standin::Record* e = AddKind(3, c.layer, 78);
    events.clear();
    Run(xp::Ww2Notes, {}, "WM");
    EXPECT_EQ(LayerOf(e), c.after);
    // Each case lacks at least one of the two layers, so the host must have given notice of it in
    // this run. The events were cleared just before for that reason.
    EXPECT_FALSE(Named("notice").empty());
  }
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(Ww2Notes, LoadedDrawingUsesItsOwnLayerTable) {
  SetLayers({{"BACKGROUND", kBackground}, {"COAST/SEA", kCoast}});
  standin::Record* open = AddKind(3, kCoast, 78);

  standin::DrawingImage file;
  // The numbers differ from the open drawing's 1 and 4 on purpose. The record on 7 has to move to
  // 9, while the one on 4 stays, since 4 is the coast only in the open drawing.
  file.layers = {{"BACKGROUND", 9}, {"COAST/SEA", 7}};
  standin::Bytes onFileCoast = standin::MakeGeometry(3, {});
  standin::SetLayer(onFileCoast, 7);
  host::entity::Byte7::write(onFileCoast.data(), 78);
  standin::Bytes onOpenCoast = onFileCoast;
  standin::SetLayer(onOpenCoast, kCoast);
  file.entities = {{onFileCoast}, {onOpenCoast}};
  TempFolder folder;
  const std::string path = folder.Path("battle.fct");
  std::string why;
  ASSERT_TRUE(standin::WriteDrawingFile(file, path, &why)) << why;

  const host::ListHandle loaded = DLLoad(path.c_str(), host::kLoadFlags);
  ASSERT_NE(loaded, 0u);
  EXPECT_TRUE(xp::WriteStartupNotes(xp::GetStartupStyle(xp::StartupStyleId::Ww2), loaded, path.c_str()));
  const auto records = Entities(loaded);
  // The two entities from the file plus two notes, because the path contains ".fct".
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(LayerOf(records[0]), 9);
  EXPECT_EQ(LayerOf(records[1]), kCoast);
  EXPECT_EQ(NoteNames(records), (std::vector<std::string>{"OnOpenMacro", "OnNewMacro"}));
  EXPECT_EQ(LayerOf(open), kCoast);  // the open drawing is not touched
  EXPECT_TRUE(Entities().size() == 1);
  // The loaded drawing is still whole after the notes are written, and the test that loaded it
  // also releases it, once all reads from its records are done.
  DLDestroy(loaded);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace
