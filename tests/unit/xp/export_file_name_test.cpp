#include <gtest/gtest.h>

#include "atlas/export_file_name.h"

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

}  // namespace
