#include <cstring>

#include "drawing/notes.h"
#include "host/session/host_root.h"
#include "unit/host_fixture.h"
#include "unit/note_records.h"

namespace {

using readers::NameOf;
using readers::TextOf;

// The words are a template argument of the callback, so both constants must be known at compile
// time and the array must have static storage.
constexpr std::string_view kWords[] = {"Resize", "Template"};
constexpr xp::NoteWords kTestWords{kWords, std::size(kWords)};

// Removal runs as a command here, so that Run can start it and its violations can be checked.
std::uint32_t XP_HOSTCALL RemoveThenEnd() {
  xp::Walk(0, xp::RemoveNotesCallback<kTestWords>, 0, nullptr);
  CmdEnd();
  return 0;
}

using Notes = HostTest;

TEST_F(Notes, AppendedRecordHasTheNoteLayout) {
  struct Case {
    std::string text;
    std::uint32_t length;
  };
  // A record takes 63 bytes plus its text: 139 characters give 202, and the two lines with their
  // CR and LF are 14 characters, giving 77.
  for (const Case& c : {Case{"", 63}, Case{std::string(139, 'x'), 202}, Case{"line 1\r\nline 2", 77}}) {
    SCOPED_TRACE(c.text.size());
    // A fresh drawing for each case keeps the count at one record; the fixture's drawing must
    // follow it, since Entities is read next.
    standin::Host::Get().store.Clear();
    drawing = standin::Host::Get().store.NewDrawing();
    standin::Host::Get().store.SetOpen(drawing);
    xp::AppendNote(0, "Copyright", c.text.c_str());
    const auto top = Entities();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->size(), c.length);  // the host copies exactly `length` bytes
    EXPECT_EQ(host::entity::Length::read(top[0]->data()), c.length);
    EXPECT_EQ(host::entity::KindWord::read(top[0]->data()), 0x81u);
    EXPECT_EQ(NameOf(top[0]), "Copyright");
    EXPECT_EQ(TextOf(top[0]), c.text);
  }
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// The symbol stays at index 0, so the notes are expected at 1 and 2.
TEST_F(Notes, AppendsKeepCallOrderAfterExistingEntities) {
  Add(standin::MakeSymbol());
  xp::AppendNote(0, "A", "1");
  xp::AppendNote(0, "B", "2");
  const auto top = Entities();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(NameOf(top[1]), "A");
  EXPECT_EQ(NameOf(top[2]), "B");
}

TEST_F(Notes, NameBeginsWithIsCaseSensitivePrefixMatch) {
  struct Case {
    const char* name;
    const char* word;
    bool match;
  };
  const Case cases[] = {{"Template", "Template", true},  {"Template 2", "Template", true},
                        {"TEMPLATE", "Template", false}, {"template", "Template", false},
                        {"Templ", "Template", false},    {"", "Template", false}};
  for (const Case& c : cases) {
    const auto note = standin::MakeNote(c.name, "");
    EXPECT_EQ(xp::NoteNameBeginsWith(note.data(), c.word), c.match) << c.name;
  }
  // A record that is not a note must not match, whatever its bytes hold.
  EXPECT_FALSE(xp::NoteNameBeginsWith(standin::MakeSymbol().data(), "Template"));
}

// Matching notes lie at the top, inside a symbol, and inside a symbol within that one. "TEMPLATE"
// stays because case counts, "Keep" because it begins with neither word.
TEST_F(Notes, RemovalReachesEveryDepthAndKeepsOtherNotes) {
  Add(standin::MakeNote("Template 2", ""));
  Add(standin::MakeNote("TEMPLATE", ""));
  standin::Record* outer = Add(standin::MakeSymbol());
  const host::ListHandle level1 = SubListOf(outer);
  standin::Record* inner = Add(standin::MakeSymbol(), level1);
  Add(standin::MakeNote("Resize me", ""), level1);
  const host::ListHandle level2 = SubListOf(inner);
  Add(standin::MakeNote("Template", ""), level2);
  Add(standin::MakeNote("Keep", ""), level2);

  Run(RemoveThenEnd);

  // The outer symbol is the second record left; the inner one is all that remains at level1.
  const auto top = Entities();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(NameOf(top[0]), "TEMPLATE");
  EXPECT_EQ(Entities(level1).size(), 1u);
  const auto deepest = Entities(level2);
  ASSERT_EQ(deepest.size(), 1u);
  EXPECT_EQ(NameOf(deepest[0]), "Keep");
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace
