// Each command changes exactly the bytes of the open drawing that it may write, and no other:
// the stand-in's `changes` event lists, per record kind, the byte ranges that differ after the
// command, and the erased and appended records. Drawings come from the stand-in's generator, in
// its mixed and its fuzz mix (random bytes in every field no record names).
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>

#include "e2e/session.h"
#include "host/change_ranges.h"

namespace {

using Ranges = standin::ByteRanges;
using standin::Inside;
using standin::IsGeometryKind;
using standin::RangesOf;

struct Case {
  const char* command;
  const char* answers;  // script lines after the command
  std::map<std::string, Ranges> may;  // per kind name; "geometry" for every plain geometry kind
  bool erase = false;
  bool append = false;
  bool fillSizes = false;  // the bitmap fills' sizeX and sizeY
  std::vector<std::string> mustChange;  // kinds (or "fill style table") a mixed drawing shows changed
};

constexpr std::uint64_t kEnd = 1u << 30;

const Ranges kSettingsWw2 = {{99, 105}, {359, 363}, {399, 405}};  // styleCode "WW2IA", styleValue, namePattern "TEXT*"
const Ranges kEffectParams = {{555, 575}, {579, 583}, {927, 931}};  // params 0-4, 6 and 93: every row's scaled ones

std::vector<Case> Cases() {
  return {
      {"IR", "", {}, false, false, false, {}},
      {"IRD", "", {}, false, false, false, {}},
      {"IRM", "", {}, false, false, false, {}},
      {"IRDM", "", {}, false, false, false, {}},
      {"SYMCOUNT", "", {}, false, false, false, {}},
      {"ATLASEXPORTFILENAME", "MAPVAR\nC:\\Maps\\Coast\\Harbour.FCW\n", {}, false, false, false, {}},
      {"AN", "", {}, true, true, false, {}},
      {"CN", "", {}, true, true, false, {}},
      {"TN", "", {}, true, true, false, {}},
      {"CITN", "", {}, true, true, false, {}},
      {"WM", "", {{"kind 3", {{12, 14}}}, {"kind 4 tag a004 sub 0", kSettingsWw2}}, true, true, false,
       {"kind 3", "kind 4 tag a004 sub 0"}},
      {"SCALEDRAWING", "2\n",
       {{"geometry", {{28, kEnd}}}, {"kind 4 tag a004 sub 0", {{51, 67}}}, {"kind 4 tag a004 sub 3", kEffectParams}},
       false, false, true, {"kind 4 tag a004 sub 0", "kind 4 tag a004 sub 3", "fill style table"}},
      {"SCALEDRAWING", "0.5\n",
       {{"geometry", {{28, kEnd}}}, {"kind 4 tag a004 sub 0", {{51, 67}}}, {"kind 4 tag a004 sub 3", kEffectParams}},
       false, false, true, {}},
      {"SCALEDRAWING", "!cancel\n", {}, false, false, false, {}},
  };
}




void PrintTo(const Case& c, std::ostream* os) { *os << c.command << " " << testing::PrintToString(std::string(c.answers)); }

class BytePreservation : public testing::TestWithParam<Case> {};

TEST_P(BytePreservation, TheCommandChangesOnlyTheFieldsItMayWrite) {
  const Case& c = GetParam();
  for (const char* generate : {"11:200:mixed", "12:200:fuzz", "13:200:fuzz", "14:60:mixed"}) {
    SCOPED_TRACE(std::string(c.command) + " on " + generate);
    const e2e::Session s = e2e::RunHost(std::string(c.command) + "\n" + c.answers,
                                        {"--generate", generate, "--data", e2e::SourcePath("samples\\data")});
    ASSERT_EQ(s.exitCode, 0) << s.output;
    const auto generated = s.Named("generated");
    ASSERT_EQ(generated.size(), 1u);
    const Ranges bitmapSizes = standin::BitmapSizeRanges(generated[0]["fillStyles"]);
    const auto changes = s.Named("changes");
    ASSERT_EQ(changes.size(), 1u);
    const nlohmann::json& e = changes[0];
    std::set<std::string> changed;
    for (const auto& [kind, ranges] : e["records"].items()) {
      Ranges may = c.may.count(kind) ? c.may.at(kind) : Ranges{};
      if (IsGeometryKind(kind) && c.may.count("geometry")) may = c.may.at("geometry");
      for (const auto& range : RangesOf(ranges))
        EXPECT_TRUE(Inside(range, may)) << kind << " bytes +" << range.first << "..+" << range.second - 1;
      changed.insert(kind);
    }
    for (const auto& range : RangesOf(e["fillTable"])) {
      EXPECT_TRUE(c.fillSizes && Inside(range, bitmapSizes)) << "fill style table +" << range.first << "..+" << range.second - 1;
      changed.insert("fill style table");
    }
    if (!c.erase) {
      EXPECT_TRUE(e["erased"].empty()) << e["erased"].dump();
    }
    if (!c.append) {
      EXPECT_TRUE(e["appended"].empty()) << e["appended"].dump();
    }
    // Only kinds 0x81 (notes) are ever erased or appended.
    for (const char* field : {"erased", "appended"})
      for (const auto& [kind, n] : e[field].items()) EXPECT_EQ(kind, "kind 129") << field;
    // The fields a command writes do show up, so the check above is not empty-handed.
    if (std::string(generate) == "11:200:mixed") {
      for (const std::string& kind : c.mustChange) EXPECT_TRUE(changed.count(kind)) << kind << " unchanged";
    }
    EXPECT_EQ(s.Count("violation"), 0) << s.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, BytePreservation, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.command) + "_" + std::to_string(info.index);
                         });

// A folder batch works on files: the open drawing comes through it byte for byte.
TEST(BytePreservationBatch, TheOpenDrawingIsUntouchedByEveryBatch) {
  const std::string folder = e2e::TempFolder("byte-batch");
  const e2e::Session made = e2e::RunHost("", {"--generate", "21:80:fuzz", "--save", folder + "\\map.fcw"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  for (const char* command : {"MCN", "MTN", "MCITN", "MWM"}) {
    SCOPED_TRACE(command);
    const e2e::Session s = e2e::RunHost(std::string(command) + "\n" + folder + "\n", {"--generate", "22:200:fuzz"});
    ASSERT_EQ(s.exitCode, 0) << s.output;
    const auto changes = s.Named("changes");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0]["records"].empty()) << changes[0].dump();
    EXPECT_TRUE(changes[0]["erased"].empty());
    EXPECT_TRUE(changes[0]["appended"].empty());
    EXPECT_TRUE(changes[0]["fillTable"].empty());
    bool saved = false;
    for (const auto& f : s.Named("file")) saved |= f["call"] == "DLSave" && f["ok"] == true;
    EXPECT_TRUE(saved) << "the batch processed no file";
  }
}

}  // namespace
