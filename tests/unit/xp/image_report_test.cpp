// Classification, sorting and the report in its window and text modes.
#include "image_report/image_report.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "unit/data_folder_fixture.h"

namespace {

// Checks how image files are credited to add-ons, how names are ordered, and the exact text of the
// report. The report tests put files on disk and images into the drawing, then compare the whole
// output: Window() runs a command handler and takes the text from the recorded window event, while
// TextMode() calls RunImageReport with a string to fill. Both work from the configuration that
// SetUp writes, so a test needing another one replaces or removes it before reporting. Recorded
// events pile up from run to run, so a test must clear them before it opens a second window.
xp::AddonEntry Addon(const std::string& name, std::vector<std::string> raw) {
  xp::AddonEntry e;
  e.name = name;
  for (const std::string& p : raw) {
    // Both spellings go into the table, "@tex" and "@\tex" for instance; the second is what lets
    // "@\tex\a.png" match.
    e.prefixes.push_back(p);
    e.prefixes.push_back(xp::BackslashForm(p));
  }
  return e;
}

TEST(ClassifyImage, CreditsTheLastMatchingAddonIgnoringAsciiCase) {
  struct Case {
    const char* file;
    const char* addon;  // nullptr: unclaimed
  };
  const Case cases[] = {
      {"@Tex\\a.png", "First"},
      {"@TEX\\a.png", "First"},
      {"@\\tex\\a.png", "First"},           // the backslash form
      {"@tex\\Special\\x.png", "Second"},   // a later add-on wins over an earlier match
      {"@\\TEX\\SPECIAL\\x.png", "Second"},
      {"@te", nullptr},                     // shorter than every prefix
      {"x@tex\\a.png", nullptr},            // prefixes match only at the start
      {"\xC9t\xE9.png", "Accents"},
      {"\xE9t\xE9.png", nullptr},           // bytes above 127 are compared as they are
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because ClassifyImage marks entries as used and adds to their
    // files; a shared table would carry credits over into the next case.
    xp::AddonTable table{Addon("First", {"@tex"}), Addon("Second", {"@Tex\\Special"}), Addon("Accents", {"\xC9"}),
                         Addon("No prefixes", {})};
    EXPECT_EQ(xp::ClassifyImage(c.file, table), c.addon != nullptr) << c.file;
    // Every entry is looked at, not just the expected one: "@tex\Special\x.png" also matches
    // First, which must end up unused and without files.
    for (const xp::AddonEntry& e : table) {
      const bool credited = c.addon && e.name == c.addon;
      EXPECT_EQ(e.used, credited) << c.file << " / " << e.name;
      EXPECT_EQ(e.files, credited ? std::vector<std::string>{c.file} : std::vector<std::string>{})
          << c.file << " / " << e.name;
    }
  }
}

TEST(ReportOrder, SortsBytesAsUnsignedValuesShorterFirst) {
  // As a signed char \xE9 would be -23 and come before "A"; as an unsigned value it is 233 and
  // comes last. The two equal "a" entries matter too, since std::sort needs a comparison that is
  // false for equal names.
  std::vector<std::string> names = {"b", "\xE9", "ab", "a", "Z", "a", "A"};
  std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) { return xp::ReportOrder(x, y); });
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Z", "a", "a", "ab", "b", "\xE9"}));
}

// The prefix of Cavern Builder extends one of the first add-on's, so a file below Tiles\CB matches
// both and goes to the later entry. Unused Product claims no file in these tests, so its name in a
// report would mean that unused add-ons are listed.
constexpr char kConfig[] =
    "<addons>"
    "<addon name=\"Campaign Cartographer 3+\"><prefix>@Bitmaps\\Tiles</prefix><prefix>@Symbols</prefix></addon>"
    "<addon name=\"Cavern Builder\"><prefix>@Bitmaps\\Tiles\\CB</prefix></addon>"
    "<addon name=\"Townscape Kit\"><prefix>@Bitmaps\\TK</prefix></addon>"
    "<addon name=\"Unused Product\"><prefix>@Nowhere</prefix></addon>"
    "</addons>";

class ImageReport : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    WriteConfig(kConfig);
  }

  // Runs the command and gives back its one window's text (checking title and callback).
  std::string Window(host::CommandHandler handler) {
    Run(handler);
    const auto windows = Named("window");
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
    EXPECT_EQ(Named("notice").size(), 0u);  // HelperSetCarry(0) gives none
    // A fatal assertion can't be used in a function that returns a value, so this check keeps
    // windows[0] from being read when no window was opened.
    if (windows.size() != 1) return "";
    EXPECT_EQ(windows[0]["title"], "Image Report");
    EXPECT_EQ(windows[0]["received"], "\n");
    return windows[0]["text"];
  }

  // The report is added to a copy of the given text, so a caller can see whether earlier output is
  // kept.
  std::string TextMode(const std::string& before = "") {
    std::string out = before;
    xp::RunImageReport(false, true, &out);
    EXPECT_TRUE(Named("window").empty());
    return out;
  }
};

TEST_F(ImageReport, EmptyDrawingOpensAnEmptyWindow) {
  EXPECT_EQ(Window(xp::ImageReportDetailAssociateHandler), "");
  // The command has to end exactly once even when there is nothing to report.
  EXPECT_EQ(Named("cmdend").size(), 1u);
}

struct ModeCase {
  const char* command;
  host::CommandHandler handler;
  std::string window;
};

// GoogleTest finds this function by argument lookup and prints the command's name for a parameter,
// instead of the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.command; }

// Joins the fixture, with its configuration and Window(), to the parameter that TEST_P reads
// through GetParam().
class ImageReportModes : public ImageReport, public testing::WithParamInterface<ModeCase> {};

// One found file of CC3+, one missing file of Townscape Kit, one unknown found file: only with
// M does the missing file mark its add-on, and only with D are files listed under add-ons.
TEST_P(ImageReportModes, WritesTheWholeWindow) {
  // The roof image is never written to disk, which makes it the missing one; rock.png exists but
  // lies under no configured prefix.
  WriteData("Bitmaps\\Tiles\\grass.png");
  WriteData("Own\\rock.png");
  Add(standin::MakeImage("@Bitmaps\\Tiles\\grass.png"));
  Add(standin::MakeImage("@Bitmaps\\TK\\roof.png"));
  Add(standin::MakeImage("@Own\\rock.png"));
  EXPECT_EQ(Window(GetParam().handler), GetParam().window);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ImageReportModes,
    testing::Values(
        ModeCase{"IR", xp::ImageReportHandler,
                 "Campaign Cartographer 3+\r\n\r\nUnknown:\r\n  @Own\\rock.png\r\n\r\nMissing:\r\n  @Bitmaps\\TK\\roof.png\r\n"},
        ModeCase{"IRD", xp::ImageReportDetailHandler,
                 "Campaign Cartographer 3+\r\n  @Bitmaps\\Tiles\\grass.png\r\n\r\nUnknown:\r\n  @Own\\rock.png\r\n"
                 "\r\nMissing:\r\n  @Bitmaps\\TK\\roof.png\r\n"},
        ModeCase{"IRM", xp::ImageReportAssociateHandler,
                 "Campaign Cartographer 3+\r\nTownscape Kit\r\n\r\nUnknown:\r\n  @Own\\rock.png\r\n"
                 "\r\nMissing:\r\n  @Bitmaps\\TK\\roof.png\r\n"},
        ModeCase{"IRDM", xp::ImageReportDetailAssociateHandler,
                 "Campaign Cartographer 3+\r\n  @Bitmaps\\Tiles\\grass.png\r\nTownscape Kit\r\n  @Bitmaps\\TK\\roof.png\r\n"
                 "\r\nUnknown:\r\n  @Own\\rock.png\r\n\r\nMissing:\r\n  @Bitmaps\\TK\\roof.png\r\n"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.command); });

TEST_F(ImageReport, LaterAddonWinsAndFilesKeepCreditOrder) {
  WriteData("Bitmaps\\Tiles\\CB\\floor.png");
  WriteData("Bitmaps\\Tiles\\wall.png");
  WriteData("Symbols\\tree.png");
  // Images from fills are credited before those from image entities, so tree.png leads its
  // add-on's files although the entity using it is added last.
  SetFillTable(standin::FillTableBuilder().Bitmap(3, 1, 1, "@Symbols\\tree.png").Build());
  Add(standin::MakeImage("@\\bitmaps\\tiles\\wall.png"));  // backslash form, other case
  Add(standin::MakeImage("@Bitmaps\\Tiles\\CB\\floor.png"));
  standin::Bytes filled = standin::MakeGeometry(2, {{0, 0}});
  // A bitmap in the fill table is no reference by itself; an entity using style 3 brings tree.png
  // into the report.
  standin::SetFillStyle(filled, 3);
  Add(filled);
  EXPECT_EQ(Window(xp::ImageReportDetailHandler),
            "Campaign Cartographer 3+\r\n  @Symbols\\tree.png\r\n  @\\bitmaps\\tiles\\wall.png\r\n"
            "Cavern Builder\r\n  @Bitmaps\\Tiles\\CB\\floor.png\r\n");
}

TEST_F(ImageReport, SectionsAreSortedByteWiseAndKeepDuplicates) {
  for (const char* f : {"Own\\b.png", "Own\\ab.png"}) WriteData(f);
  WriteData("Own2\\Z.png");
  WriteData("Bitmaps\\Tiles\\grass.png");
  // Each entity counts, so b.png stands twice under Unknown. "@Own2\Z.png" comes before
  // "@Own\ab.png" because '2' (50) is less than the backslash (92), and "Zz.png" before "a.png"
  // because 'Z' (90) is less than 'a' (97). The names without an at sign are not host names and
  // reach no file here, so they are missing.
  for (const char* f : {"@Own\\b.png", "@Own2\\Z.png", "@Own\\ab.png", "@Own\\b.png", "@Bitmaps\\Tiles\\grass.png",
                        "@Bitmaps\\Tiles\\grass.png", "zz.png", "Zz.png", "aa.png", "a.png", "zz.png"})
    Add(standin::MakeImage(f));
  EXPECT_EQ(Window(xp::ImageReportDetailHandler),
            "Campaign Cartographer 3+\r\n  @Bitmaps\\Tiles\\grass.png\r\n  @Bitmaps\\Tiles\\grass.png\r\n"
            "\r\nUnknown:\r\n  @Own2\\Z.png\r\n  @Own\\ab.png\r\n  @Own\\b.png\r\n  @Own\\b.png\r\n"
            "\r\nMissing:\r\n  Zz.png\r\n  a.png\r\n  aa.png\r\n  zz.png\r\n  zz.png\r\n");
}

// Decided here: a stored name no Windows path can hold (260 characters or more), or one that
// runs to its record's end without a terminator, is no file the host can open. It is listed,
// never skipped: as missing, under its add-on too with M, cut so that its line is no longer than
// the longest whole one, and a mark after it says it was cut.
TEST_F(ImageReport, NamesNoPathCanHoldAreListedCutAsMissing) {
  const std::string townscape = "@Bitmaps\\TK\\" + std::string(400, 'r');
  // The shortest length that gets cut, where the name above, 12 + 400 = 412 characters, is far
  // beyond it.
  const std::string own = "@Own\\" + std::string(255, 'o');  // 260 characters
  const std::string unended = "@Bitmaps\\TK\\x";
  WriteData("Own\\rock.png");
  Add(standin::MakeImage(townscape));
  Add(standin::MakeImage(own));
  standin::Bytes image = standin::MakeImage("");
  // The record now ends right after the name's last byte, leaving no room for a terminator.
  image.resize(host::image::kPathOffset + unended.size());
  std::memcpy(image.data() + host::image::kPathOffset, unended.data(), unended.size());
  // The record carries its own length, which has to be set again to agree with the new size.
  host::entity::Length::write(image.data(), static_cast<std::uint32_t>(image.size()));
  Add(image);
  Add(standin::MakeImage("@Own\\rock.png"));
  // The mark takes its room from the name: "<cut: 412 characters>" is 21 long, so 259 - 21 = 238
  // characters of the name stay. With the indent of two and the line end, the line is 263 bytes.
  auto cut = [](const std::string& name, const std::string& mark) { return "  " + name.substr(0, 259 - mark.size()) + mark + "\r\n"; };
  const std::string townscapeLine = cut(townscape, "<cut: 412 characters>");
  const std::string ownLine = cut(own, "<cut: 260 characters>");
  // This name is short, so it stays whole and only gains the mark.
  const std::string unendedLine = "  " + unended + "<cut: no end in the drawing>\r\n";
  EXPECT_EQ(townscapeLine.size(), 2u + 259 + 2);
  EXPECT_EQ(Window(xp::ImageReportHandler),
            "\r\nUnknown:\r\n  @Own\\rock.png\r\n\r\nMissing:\r\n" + townscapeLine + unendedLine + ownLine);
  // Window() expects exactly one window event, and the one from the run above would make two.
  events.clear();
  EXPECT_EQ(Window(xp::ImageReportDetailAssociateHandler),
            "Townscape Kit\r\n" + townscapeLine + unendedLine + "\r\nUnknown:\r\n  @Own\\rock.png\r\n\r\nMissing:\r\n" +
                townscapeLine + unendedLine + ownLine);
  events.clear();
  // Text mode writes add-on names only, so no cut line shows; the first name is there although no
  // file was credited to it.
  EXPECT_EQ(TextMode(), "Campaign Cartographer 3+\r\nTownscape Kit\r\n");
}

TEST_F(ImageReport, WindowListsOnlyAddonsThatClaimAFile) {
  WriteData("Own\\rock.png");
  Add(standin::MakeImage("@Own\\rock.png"));
  // No prefix claims this file, so no add-on is named, not even the base product that text mode
  // would list. The text starts with the blank line that belongs to the section heading.
  EXPECT_EQ(Window(xp::ImageReportDetailAssociateHandler), "\r\nUnknown:\r\n  @Own\\rock.png\r\n");
}

TEST_F(ImageReport, MissingConfigurationStillReportsEveryFile) {
  RemoveConfig();
  WriteData("Bitmaps\\Tiles\\grass.png");
  Add(standin::MakeImage("@Bitmaps\\Tiles\\grass.png"));
  Add(standin::MakeImage("@Bitmaps\\TK\\roof.png"));
  // With no add-ons to match, grass.png moves to Unknown instead of being credited; files on disk
  // are still told apart from missing ones, and the window opens despite the error message.
  EXPECT_EQ(Window(xp::ImageReportDetailAssociateHandler),
            "\r\nUnknown:\r\n  @Bitmaps\\Tiles\\grass.png\r\n\r\nMissing:\r\n  @Bitmaps\\TK\\roof.png\r\n");
  EXPECT_EQ(Errors(), std::vector<std::string>{xp::text::kImageReportConfigError});
}

TEST_F(ImageReport, TextModeNamesUsedProductsAndTheBaseProduct) {
  WriteData("Bitmaps\\TK\\roof.png");
  EXPECT_EQ(TextMode("Before\r\n"), "Before\r\nCampaign Cartographer 3+\r\n");  // appended, nothing used
  Add(standin::MakeImage("@Bitmaps\\TK\\roof.png"));
  Add(standin::MakeImage("@Bitmaps\\Tiles\\CB\\gone.png"));  // missing files count in text mode
  // The order is that of the configuration, not of the drawing, where the Townscape Kit image came
  // first. The first name is here without a credit, since gone.png also matches its prefix but
  // goes to Cavern Builder.
  EXPECT_EQ(TextMode(), "Campaign Cartographer 3+\r\nCavern Builder\r\nTownscape Kit\r\n");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ImageReport, TextModeTakesTheBaseProductOnlyByItsExactName) {
  // Three near misses: another case, a trailing blank, and no plus sign. None may be taken for the
  // base product.
  WriteConfig(
      "<a><addon name=\"campaign cartographer 3+\"><prefix>@x</prefix></addon>"
      "<addon name=\"Campaign Cartographer 3+ \"><prefix>@y</prefix></addon>"
      "<addon name=\"Campaign Cartographer 3\"><prefix>@z</prefix></addon></a>");
  EXPECT_EQ(TextMode(), "");
  Add(standin::MakeImage("@y\\1.png"));
  // Once a file is credited to it, this add-on is listed like any used one, with the blank at the
  // end of its name kept.
  EXPECT_EQ(TextMode(), "Campaign Cartographer 3+ \r\n");
}

TEST_F(ImageReport, TextModeWithoutConfigurationLeavesTheOutputAlone) {
  RemoveConfig();
  Add(standin::MakeImage("@Bitmaps\\Tiles\\grass.png"));
  // Without a configuration nothing is added, not even the base product, whose line depends on an
  // entry in the table.
  EXPECT_EQ(TextMode("kept"), "kept");
  EXPECT_EQ(Errors().size(), 1u);
}

}  // namespace
