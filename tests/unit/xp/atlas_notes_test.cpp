// AN: template notes removed at any depth, the four atlas notes appended in order.
#include <cstring>

#include "atlas/atlas_notes.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "unit/data_folder_fixture.h"
#include "unit/note_records.h"

namespace {

using readers::Note;

// Built from the site address the command itself uses, so a changed address needs no edit here,
// while any change to the wording or the CRLF line ends fails the tests.
const std::string kNotice = std::string("This map is licenced for personal use only.\r\n") +
                            "All rights belong to the original author.\r\n\r\nSee " + xp::atlasSiteAddress +
                            "/License for details.\r\n";

class AtlasNotesTest : public DataFolderTest {
 protected:
  std::vector<Note> Notes(host::ListHandle list = 0) { return readers::Notes(Entities(list)); }
  // The set in the order the command must append it; the tests compare whole vectors, so order
  // counts as much as content. Only the product list varies, one CRLF-ended name per product.
  std::vector<Note> AtlasSet(const std::string& products) {
    return {{"Contact Information", ""}, {"Copyright", kNotice}, {"Description", ""}, {"Products Required", products}};
  }
};

TEST_F(AtlasNotesTest, LicenceNoticeNamesTheSiteAddress) {
  EXPECT_EQ(std::string(xp::kAtlasLicenceNotice), kNotice);
  // 117 is the fixed text around the address: 45 + 45 for the two sentences with their line ends,
  // 4 for "See " and 23 for the rest.
  EXPECT_EQ(std::strlen(xp::kAtlasLicenceNotice), 117 + std::strlen(xp::atlasSiteAddress));
  // The address is a scheme and a host, nothing more: the note appends "/License" to it.
  const std::string address = xp::atlasSiteAddress;
  const std::size_t host = address.find("://");
  // Must stop the test here, since the checks below add 3 to this position to step over "://".
  ASSERT_NE(host, std::string::npos) << address;
  EXPECT_TRUE(address.substr(0, host) == "https" || address.substr(0, host) == "http") << address;
  EXPECT_GT(address.size(), host + 3) << address;
  // A trailing slash would give "//License" in the note.
  EXPECT_EQ(address.find('/', host + 3), std::string::npos) << address;
}

TEST_F(AtlasNotesTest, ReplacesTemplateNotesAtAnyDepth) {
  // The first product is expected although no image uses @Bitmaps, the second because of the @CB
  // image below; the third has neither and must stay out.
  WriteConfig("<a><addon name=\"Campaign Cartographer 3+\"><prefix>@Bitmaps</prefix></addon>"
              "<addon name=\"Cavern Builder\"><prefix>@CB</prefix></addon>"
              "<addon name=\"Unused\"><prefix>@Other</prefix></addon></a>");
  const char* removed[] = {"Resize 2x",  "Template", "OnNewMacro", "Copyrights", "Description of the coast",
                           "Products Required", "Contact Information old", "Map Style"};
  const char* kept[] = {"copyright", "OnOpenMacro", "Templ", "Notes", "Resiz", "Map"};
  for (const char* n : removed) Add(standin::MakeNote(n, "old"));
  for (const char* n : kept) Add(standin::MakeNote(n, "keep"));
  standin::Record* symbol = Add(standin::MakeSymbol());
  const host::ListHandle inside = SubListOf(symbol);
  Add(standin::MakeNote("Template", "t"), inside);
  standin::Record* nested = Add(standin::MakeSymbol(), inside);
  Add(standin::MakeNote("Map Style", "m"), SubListOf(nested));
  Add(standin::MakeNote("Legend", "l"), inside);
  Add(standin::MakeImage("@CB\\missing.png"));  // missing, yet it names its product

  Run(xp::AtlasNotes, {}, "AN");

  std::vector<Note> expected;
  for (const char* n : kept) expected.push_back({n, "keep"});
  for (const Note& n : AtlasSet("Campaign Cartographer 3+\r\nCavern Builder\r\n")) expected.push_back(n);
  EXPECT_EQ(Notes(), expected);
  const auto top = Entities();
  // With fewer than four entities the unsigned subtraction below would wrap round.
  ASSERT_GE(top.size(), 4u);
  for (std::size_t i = top.size() - 4; i < top.size(); ++i)  // the four notes are the last entities
    EXPECT_EQ(host::entity::Kind::read(top[i]->data()), host::entity::kNote);
  // Also shows that the four notes go to the top list and not into a symbol's.
  EXPECT_EQ(Notes(inside), (std::vector<Note>{{"Legend", "l"}}));
  EXPECT_TRUE(Entities(DLGetSubList(nested->data())).empty());
  EXPECT_TRUE(Named("window").empty());
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Named("cmdend").size(), 1u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// The second run must remove the first run's four notes before it appends its own.
TEST_F(AtlasNotesTest, RunningTwiceLeavesOneSet) {
  WriteConfig("<a><addon name=\"Campaign Cartographer 3+\"/></a>");
  Add(standin::MakeNote("OnOpenMacro", "MENU"));
  Run(xp::AtlasNotes, {}, "AN");
  Run(xp::AtlasNotes, {}, "AN");
  std::vector<Note> expected{{"OnOpenMacro", "MENU"}};
  for (const Note& n : AtlasSet("Campaign Cartographer 3+\r\n")) expected.push_back(n);
  EXPECT_EQ(Notes(), expected);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(AtlasNotesTest, UnreadableConfigurationStillWritesTheNotes) {
  // Neither element is closed, so the parse fails.
  WriteConfig("<a><addon name=\"Campaign Cartographer 3+\">");
  Add(standin::MakeImage("@Bitmaps\\x.png"));
  Run(xp::AtlasNotes, {}, "AN");
  // Without a configuration even the first product is not listed.
  EXPECT_EQ(Notes(), AtlasSet(""));
  EXPECT_EQ(Errors(), std::vector<std::string>{xp::text::kImageReportConfigError});
  EXPECT_EQ(Named("cmdend").size(), 1u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace
