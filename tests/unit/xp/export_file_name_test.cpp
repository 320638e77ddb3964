#include <gtest/gtest.h>

#include "atlas/export_file_name.h"
#include "plugin/commands.h"
#include "unit/host_fixture.h"

namespace {

using Pieces = std::vector<std::string>;

struct SplitCase {
  const char* text;
  Pieces pieces;
};

class SplitStringTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, CutsAtEverySeparatorAndKeepsEmptyPieces) {
  EXPECT_EQ(xp::SplitString(GetParam().text, '\\'), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitStringTest,
                         testing::Values(SplitCase{"a\\b", {"a", "b"}}, SplitCase{"a\\\\b", {"a", "", "b"}},
                                         SplitCase{"abc", {"abc"}}, SplitCase{"", {""}},
                                         SplitCase{"\\", {"", ""}}, SplitCase{"a\\", {"a", ""}}));

struct ExportCase {
  const char* fileName;
  const char* value;  // nullptr: refused
};

class ExportFileNameTest : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportFileNameTest, ComposesTheWebsiteName) {
  const auto value = xp::ComposeExportFileName(GetParam().fileName);
  if (!GetParam().value) {
    EXPECT_FALSE(value.has_value());
  } else {
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, GetParam().value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFileNameTest,
    testing::Values(ExportCase{"C:\\Maps\\Coast\\Harbour.FCW", "$..\\..\\website\\Coast\\Hi\\Harbour.png"},
                    ExportCase{"D:\\Atlas\\North.old.fcw", "$..\\..\\website\\Atlas\\Hi\\North.old.png"},
                    ExportCase{"C:\\Maps\\\\x.fcw", "$..\\..\\website\\\\Hi\\x.png"},
                    ExportCase{"C:\\Maps\\MiXed.Case.FcW", "$..\\..\\website\\Maps\\Hi\\MiXed.Case.png"},
                    // a file at a drive's root: the drive is the piece that holds it
                    ExportCase{"C:\\a.fcw", "$..\\..\\website\\C:\\Hi\\a.png"},
                    // no backslash: no folder piece, treated like an empty one
                    ExportCase{"Harbour.fcw", "$..\\..\\website\\\\Hi\\Harbour.png"},
                    // no full stop: the name stays and gains the extension
                    ExportCase{"C:\\Maps\\Coast\\Harbour", "$..\\..\\website\\Coast\\Hi\\Harbour.png"},
                    ExportCase{"C:\\Maps\\Coast\\", "$..\\..\\website\\Coast\\Hi\\.png"},
                    ExportCase{"", "$..\\..\\website\\\\Hi\\.png"}));

TEST(ExportFileNameLimits, LongestValueThatFitsIsKeptAndOneMoreIsRefused) {
  // "$..\..\website\" (15) + folder + "\Hi\" (4) + name + ".png" (4) = 23 + folder + name
  const std::string folder(100, 'f');
  const std::string fits = "C:\\" + folder + "\\" + std::string(259 - 23 - 100, 'n') + ".fcw";
  const auto value = xp::ComposeExportFileName(fits.c_str());
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->size(), 259u);
  const std::string tooLong = "C:\\" + folder + "\\" + std::string(260 - 23 - 100, 'n') + ".fcw";
  EXPECT_FALSE(xp::ComposeExportFileName(tooLong.c_str()).has_value());
}

// The command's two answer buffers live as long as the library: each run begins with what the
// one before left in them, the composed value in the file name buffer. Each run's variable must
// still be its own answers' alone, with no bytes left over from a longer text before it.
struct ExportRun {
  std::string variable, fileName, value;
};

using ExportFileNameRuns = HostTest;

TEST_F(ExportFileNameRuns, EachRunSetsItsOwnValueWhateverTheBuffersHeldBefore) {
  const std::string longFolder(110, 'f'), longName(110, 'n');
  const ExportRun runs[] = {
      // typed far longer than the value composed from it
      {"LONGVARIABLENAME", "C:\\Users\\Cartographer\\Documents\\Campaigns\\Coast\\Harbour.FCW",
       "$..\\..\\website\\Coast\\Hi\\Harbour.png"},
      // a long value, and then a run whose name, typed text and value are all shorter than it
      {"LONG", "C:\\" + longFolder + "\\" + longName + ".fcw", "$..\\..\\website\\" + longFolder + "\\Hi\\" + longName + ".png"},
      {"V", "C:\\M\\x.fcw", "$..\\..\\website\\M\\Hi\\x.png"},
      {"W", "y", "$..\\..\\website\\\\Hi\\y.png"},
  };
  for (const ExportRun& run : runs) {
    events.clear();
    Run(xp::AtlasExportFileName, {run.variable, run.fileName}, "ATLASEXPORTFILENAME");
    const auto vars = Named("variable");
    ASSERT_EQ(vars.size(), 1u) << run.fileName;
    EXPECT_EQ(vars[0]["name"], run.variable);
    EXPECT_EQ(vars[0]["value"], run.value) << "typed " << run.fileName;
    EXPECT_EQ(Named("cmdend").size(), 1u);
  }
}

}  // namespace
