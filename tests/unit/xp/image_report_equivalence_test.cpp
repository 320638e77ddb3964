// The image report's quick ways against the straightforward ones, on seeded random inputs: the
// prefix tree against trying every prefix of every add-on (ClassifyImage), one file check per
// expanded name against one per reference, and the whole report, window and text mode, against
// a writer built the plain way, byte for byte.
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

#include "host/session/import_slots.h"
#include "image_report/addon_matcher.h"
#include "image_report/image_report.h"
#include "unit/data_folder_fixture.h"

namespace {

// Names and prefixes from a small alphabet, so that they overlap often: letters in both cases,
// the at sign and backslash of host names, a blank, and bytes above 127 that never fold
// (0xC9 and 0xE9 are one letter in two cases in Latin-1, and must stay two bytes here).
class RandomText {
 public:
  explicit RandomText(std::uint32_t seed) : rng_(seed) {}

  std::uint32_t Below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(rng_() % n) : 0; }

  std::string Piece(std::size_t minLength, std::size_t maxLength) {
    static const char kAlphabet[] = "aAbBzZ@\\ \xC9\xE9";
    std::string s(minLength + Below(static_cast<std::uint32_t>(maxLength - minLength + 1)), ' ');
    for (char& c : s) c = kAlphabet[Below(sizeof kAlphabet - 1)];
    return s;
  }

  // The same text with the case of some ASCII letters turned over.
  std::string Recased(std::string s) {
    for (char& c : s)
      if (Below(3) == 0 && std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128)
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
    return s;
  }

  // A table as LoadAddonTable builds it (each prefix followed by its backslash form), with
  // add-ons without prefixes, one name that the text mode always lists, prefixes shared by
  // several add-ons or extending another's, and now and then an empty prefix (which only a table
  // built by hand can hold).
  xp::AddonTable Table() {
    xp::AddonTable table(Below(12));
    std::vector<std::string> written;
    for (std::size_t i = 0; i < table.size(); ++i) {
      table[i].name = Below(6) == 0 ? std::string(xp::kBaseProductName) : "Addon " + std::to_string(i);
      const std::uint32_t prefixes = Below(5);
      for (std::uint32_t p = 0; p < prefixes; ++p) {
        std::string raw;
        const std::uint32_t kind = Below(10);
        if (kind < 2 && !written.empty()) raw = Recased(written[Below(static_cast<std::uint32_t>(written.size()))]);
        else if (kind < 4 && !written.empty()) raw = written[Below(static_cast<std::uint32_t>(written.size()))] + Piece(1, 3);
        else if (kind == 4 && Below(8) == 0) raw = "";
        else raw = Piece(1, 5);
        written.push_back(raw);
        table[i].prefixes.push_back(raw);
        table[i].prefixes.push_back(xp::BackslashForm(raw));
      }
    }
    return table;
  }

  // Names that begin with a written prefix (in another case, or in its backslash form) as often
  // as not, and others at random, the empty name included.
  std::string Name(const xp::AddonTable& table) {
    std::vector<const std::string*> prefixes;
    for (const xp::AddonEntry& e : table)
      for (const std::string& p : e.prefixes) prefixes.push_back(&p);
    if (!prefixes.empty() && Below(2) == 0)
      return Recased(*prefixes[Below(static_cast<std::uint32_t>(prefixes.size()))]) + Piece(0, 4);
    return Piece(0, 8);
  }

 private:
  std::mt19937 rng_;
};

bool SameTables(const xp::AddonTable& a, const xp::AddonTable& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].used != b[i].used || a[i].name != b[i].name || a[i].prefixes != b[i].prefixes || a[i].files != b[i].files)
      return false;
  return true;
}

TEST(AddonMatcher, CreditsWhatTryingEveryPrefixCredits) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomText random(seed);
    const xp::AddonTable table = random.Table();
    const xp::AddonMatcher matcher(table);
    xp::AddonTable plain = table, quick = table;
    for (int n = 0; n < 60; ++n) {
      const std::string name = random.Name(table);
      const bool expected = xp::ClassifyImage(name, plain);
      ASSERT_EQ(matcher.Classify(name, quick), expected) << name;
    }
    ASSERT_TRUE(SameTables(plain, quick));
  }
}

TEST(AddonMatcher, LaterAddonsWinAndCaseFoldsOnlyForAsciiLetters) {
  xp::AddonTable table(4);
  table[0].prefixes = {"@tex", "@\\tex"};
  table[1].prefixes = {"@Tex\\Special", "@\\Tex\\Special"};
  table[2].prefixes = {"\xC9", "\xC9\\"};
  table[3].prefixes = {"@TEX", "@\\TEX"};  // the same prefix as the first, later
  const xp::AddonMatcher matcher(table);
  EXPECT_EQ(matcher.Claimant("@tex\\a.png"), 3);
  EXPECT_EQ(matcher.Claimant("@\\TeX\\a.png"), 3);
  EXPECT_EQ(matcher.Claimant("@tex\\special\\x.png"), 3);  // matched by the first and the last
  EXPECT_EQ(matcher.Claimant("\xC9t\xE9.png"), 2);
  EXPECT_EQ(matcher.Claimant("\xE9t\xE9.png"), -1);
  EXPECT_EQ(matcher.Claimant("@te"), -1);
  EXPECT_EQ(matcher.Claimant(""), -1);
  EXPECT_EQ(xp::AddonMatcher(xp::AddonTable{}).Claimant("@tex"), -1);
}

// --- One file check per expanded name ------------------------------------------------------

class ImageExistenceChecks : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    statCalls.emplace();
  }
  void TearDown() override {
    statCalls.reset();
    DataFolderTest::TearDown();
  }
  std::optional<standin::StatCallCounter> statCalls;
};

TEST_F(ImageExistenceChecks, OneCallPerExpandedNameAndTheSameAnswersAsOnePerReference) {
  // Files and a folder on disk; names that reach them under several spellings, names that
  // reach nothing, and names that are not host names at all.
  WriteData("Tex\\f0.png");
  WriteData("Tex\\f2.png");
  WriteData("Tex\\Sub\\f4.png");
  WriteData("other.png");
  std::vector<std::string> pool;
  for (int i = 0; i < 6; ++i) {
    const std::string tail = (i == 4 ? "Tex\\Sub\\f" : "Tex\\f") + std::to_string(i) + ".png";
    for (const std::string& spelling : {"@" + tail, "@\\" + tail, "@" + std::string("TEX") + tail.substr(3)})
      pool.push_back(spelling);
  }
  for (const std::string& extra : {std::string("@Tex"), std::string("@\\Tex"), FullPath("other.png"), FullPath("none.png"),
                                   std::string("Tex\\f0.png"), std::string("")})
    pool.push_back(extra);

  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    xp::ImageList images;
    for (std::uint32_t n = rng() % 120; n > 0; --n) images.Append(pool[rng() % pool.size()]);
    std::set<std::string> expanded;
    std::vector<bool> expected;
    for (xp::ImageRef& ref : images) {
      ref.found = rng() % 2;  // whatever was there before is overwritten
      char full[host::kPathBuffer] = {};
      _FullFileName(ref.path, full);
      expanded.insert(full);
      struct stat status;
      expected.push_back(stat(full, &status) == 0);
    }
    statCalls->Reset();
    xp::CheckImagesExist(images);
    EXPECT_EQ(statCalls->Calls(), expanded.size());
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i].found, expected[i]) << images[i].path;
  }
}

// --- The whole report ----------------------------------------------------------------------

// The report written the plain way: every prefix tried for every file, the sections sorted as
// std::string sorts (byte by byte, unsigned, shorter first), lines as the window receives them.
std::string PlainReport(const xp::ImageList& images, bool detail, xp::AddonTable table, bool associate,
                        std::string* output) {
  std::vector<std::string> unknown, missing;
  for (const xp::ImageRef& ref : images) {
    if (ref.found) {
      if (!xp::ClassifyImage(ref.path, table)) unknown.emplace_back(ref.path);
    } else {
      missing.emplace_back(ref.path);
      if (associate) xp::ClassifyImage(ref.path, table);
    }
  }
  std::sort(unknown.begin(), unknown.end());
  std::sort(missing.begin(), missing.end());
  if (output) {
    for (const xp::AddonEntry& e : table)
      if (e.used || e.name == xp::kBaseProductName) *output += e.name + "\r\n";
    return "";
  }
  std::string window;
  for (const xp::AddonEntry& e : table) {
    if (!e.used) continue;
    window += e.name + "\r\n";
    if (detail)
      for (const std::string& f : e.files) window += "  " + f + "\r\n";
  }
  if (!unknown.empty()) window += "\r\nUnknown:\r\n";
  for (const std::string& f : unknown) window += "  " + f + "\r\n";
  if (!missing.empty()) window += "\r\nMissing:\r\n";
  for (const std::string& f : missing) window += "  " + f + "\r\n";
  return window;
}

struct ReportCall {
  const xp::ImageList* images;
  bool detail;
  const xp::AddonTable* table;
  bool associate;
} gCall;

std::uint32_t XP_HOSTCALL WriteReportCommand() {
  xp::WriteImageReport(*gCall.images, gCall.detail, *gCall.table, gCall.associate, nullptr);
  CmdEnd();
  return 0;
}

using ImageReportEquivalence = HostTest;

TEST_F(ImageReportEquivalence, WindowAndTextModeMatchThePlainReportByteForByte) {
  int repeated = 0;  // lists in which a name is met twice
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomText random(seed);
    const xp::AddonTable table = random.Table();
    xp::ImageList images;
    bool repeats = false;
    for (std::size_t i = 0, n = random.Below(40); i < n; ++i) {
      // Names met twice as well, so that equal entries sit side by side in the sorted sections.
      const bool again = random.Below(5) == 0 && i > 0;
      const std::string name = again ? std::string(images[i - 1].path) : random.Name(table);
      images.Append(name).found = random.Below(3) != 0;
      repeats = repeats || again;
    }
    repeated += repeats;
    for (const bool detail : {false, true})
      for (const bool associate : {false, true}) {
        SCOPED_TRACE(std::string(detail ? "D" : "") + (associate ? "M" : ""));
        events.clear();
        gCall = {&images, detail, &table, associate};
        Run(WriteReportCommand, {}, "IR");
        const auto windows = Named("window");
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]["text"], standin::BytesToUtf8(PlainReport(images, detail, table, associate, nullptr)));
        ASSERT_EQ(Violations(), 0) << ViolationTexts();

        std::string quick = "kept\r\n", plain = "kept\r\n";
        xp::WriteImageReport(images, detail, table, associate, &quick);
        PlainReport(images, detail, table, associate, &plain);
        EXPECT_EQ(quick, plain);
      }
  }
  EXPECT_GT(repeated, 50) << "the lists hardly ever hold a name twice";
}

}  // namespace
