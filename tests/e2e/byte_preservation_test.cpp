// Each command changes exactly the bytes of the open drawing that it may write, and no other:
// the stand-in's `changes` event lists, per record kind, the byte ranges that differ after the
// command, and the erased and appended records. Drawings come from the stand-in's generator, in
// its mixed and its fuzz mix (random bytes in every field no record names).
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>

#include "e2e/session.h"
#include "host/checks/change_ranges.h"
#include "temp_folder.h"

namespace {

using Ranges = standin::ByteRanges;
using standin::Inside;
using standin::IsGeometryKind;
using standin::RangesOf;

struct Case {
  const char* command;
  const char* answers;  // script lines after the command
  std::vector<std::string> mustChange;  // kinds (or "fill style table") a mixed drawing shows changed
  // A cancelled run may change nothing at all; any other is held to the command's entry in
  // allowed_changes.json, the list the validator holds XPTools to.
  bool cancelled = false;
};

std::vector<Case> Cases() {
  return {
      {"IR", "", {}},
      {"IRD", "", {}},
      {"IRM", "", {}},
      {"IRDM", "", {}},
      {"SYMCOUNT", "", {}},
      {"ATLASEXPORTFILENAME", "MAPVAR\nC:\\Maps\\Coast\\Harbour.FCW\n", {}},
      {"AN", "", {}},
      {"CN", "", {}},
      {"TN", "", {}},
      {"CITN", "", {}},
      {"WM", "", {"kind 3", "kind 4 tag a004 sub 0"}},
      {"SCALEDRAWING", "2\n", {"kind 4 tag a004 sub 0", "kind 4 tag a004 sub 3", "fill style table"}},
      {"SCALEDRAWING", "0.5\n", {}},
      {"SCALEDRAWING", "!cancel\n", {}, true},
  };
}

// What a command may change, as allowed_changes.json says: byte ranges per kind name
// ("geometry" for every plain geometry kind), erasing, appending, and the fill style table.
struct Allowed {
  std::map<std::string, Ranges> records;
  bool erase = false;
  bool append = false;
  std::string fillTable = "none";

  Ranges For(const std::string& kind) const {
    Ranges may = records.count(kind) ? records.at(kind) : Ranges{};
    if (IsGeometryKind(kind) && records.count("geometry"))
      may.insert(may.end(), records.at("geometry").begin(), records.at("geometry").end());
    return may;
  }
};

Allowed AllowedChanges(const std::string& command) {
  Allowed a;
  static const nlohmann::json all =
      nlohmann::json::parse(e2e::ReadFile(e2e::SourcePath("tests\\e2e\\allowed_changes.json")), nullptr, false);
  EXPECT_TRUE(all.is_object() && all.contains(command)) << "allowed_changes.json has no entry " << command;
  if (!all.is_object() || !all.contains(command)) return a;
  const nlohmann::json& entry = all[command];
  const nlohmann::json records = entry.value("records", nlohmann::json::object());
  for (const auto& [kind, ranges] : records.items()) a.records[kind] = RangesOf(ranges);
  a.erase = entry.value("erase", false);
  a.append = entry.value("append", false);
  a.fillTable = entry.value("fillTable", "none");
  return a;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.command << " " << testing::PrintToString(std::string(c.answers)); }

class BytePreservation : public testing::TestWithParam<Case> {};

TEST_P(BytePreservation, TheCommandChangesOnlyTheFieldsItMayWrite) {
  const Case& c = GetParam();
  const Allowed allowed = c.cancelled ? Allowed{} : AllowedChanges(c.command);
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
      const Ranges may = allowed.For(kind);
      for (const auto& range : RangesOf(ranges))
        EXPECT_TRUE(Inside(range, may)) << kind << " bytes +" << range.first << "..+" << range.second - 1;
      changed.insert(kind);
    }
    for (const auto& range : RangesOf(e["fillTable"])) {
      const bool may = allowed.fillTable == "any" || (allowed.fillTable == "bitmap sizes" && Inside(range, bitmapSizes));
      EXPECT_TRUE(may) << "fill style table +" << range.first << "..+" << range.second - 1;
      changed.insert("fill style table");
    }
    if (!allowed.erase) {
      EXPECT_TRUE(e["erased"].empty()) << e["erased"].dump();
    }
    if (!allowed.append) {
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
  const TempFolder folder("byte-batch");
  const e2e::Session made = e2e::RunHost("", {"--generate", "21:80:fuzz", "--save", folder.Path("map.fcw")});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  for (const char* command : {"MCN", "MTN", "MCITN", "MWM"}) {
    SCOPED_TRACE(command);
    const e2e::Session s = e2e::RunHost(std::string(command) + "\n" + folder.root() + "\n", {"--generate", "22:200:fuzz"});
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
