// The validator's varied host data: every variant can be made, the same seed makes the same
// files, and a run's data folder keeps what the host data folder holds besides.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "host/checks/batch_checks.h"
#include "host/validator/data_sets.h"
#include "host/validator/run_tree.h"
#include "temp_folder.h"

namespace {

using standin::validation::DataSet;
using standin::validation::RunDataFolder;

std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files, relative;
  standin::validation::Snapshot(folder, files);
  const std::string real = standin::RealLocation(folder);
  for (const auto& [path, bytes] : files) relative[path.substr(real.size())] = bytes;
  return relative;
}

class DataSets : public testing::Test {
 protected:
  TempFolder given{"data-given"};
  void SetUp() override {
    given.File("ImageReport.xml", "<ImageReport/>");
    given.File("Bitmaps\\Grass.png", "png");
    given.File("System\\ModuleManager\\Installed\\given.module", "<module><name>Given</name></module>");
  }
  // The files of the data folder made for `set` in a fresh folder named `name`.
  std::map<std::string, std::string> Made(const TempFolder& into, const std::string& name, const DataSet& set) {
    RunDataFolder data;
    std::string why;
    EXPECT_TRUE(data.Make(into.Path(name), given.root(), set, &why)) << set.Describe() << ": " << why;
    EXPECT_TRUE(data.Hold()) << set.Describe();
    data.Release();
    return Files(data.folder);
  }
};

TEST_F(DataSets, EveryVariantIsMadeOverACopyOfTheGivenFolder) {
  const TempFolder into("data-made");
  const std::size_t variants = std::max(standin::validation::ConfigVariants(), standin::validation::ModuleVariants());
  for (std::size_t i = 0; i < variants; ++i) {
    DataSet set;
    set.seed = 11;
    set.config = static_cast<int>(i % standin::validation::ConfigVariants());
    set.modules = static_cast<int>(i % standin::validation::ModuleVariants());
    const auto files = Made(into, "set" + std::to_string(i), set);
    EXPECT_EQ(files.count("\\Bitmaps\\Grass.png"), 1u) << set.Describe();
    // The variant replaces the given configuration and module files.
    EXPECT_EQ(files.count("\\System\\ModuleManager\\Installed\\given.module"), 0u) << set.Describe();
    const auto config = files.find("\\ImageReport.xml");
    if (config != files.end()) {
      EXPECT_NE(config->second, "<ImageReport/>") << set.Describe();
    }
  }
}

TEST_F(DataSets, TheSameSeedMakesTheSameFilesAndAnotherSeedOthers) {
  const TempFolder into("data-seeds");
  DataSet set;  // valid products and a few modules: counts and texts drawn from the seed
  set.config = 0;
  set.modules = 0;
  set.seed = 1;
  const auto first = Made(into, "a", set);
  EXPECT_EQ(Made(into, "b", set), first);
  bool differs = false;
  for (std::uint32_t seed = 2; seed < 6 && !differs; ++seed) {
    set.seed = seed;
    differs = Made(into, std::to_string(seed) + "-seed", set) != first;
  }
  EXPECT_TRUE(differs);
}

TEST(DataSetRounds, ConsecutiveRoundsStepThroughEveryVariant) {
  std::set<int> configs, modules;
  const int rounds = static_cast<int>(std::max(standin::validation::ConfigVariants(), standin::validation::ModuleVariants()));
  for (int round = 0; round < rounds; ++round) {
    const DataSet set = standin::validation::DataSetForRound(12345, round);
    configs.insert(set.config);
    modules.insert(set.modules);
    EXPECT_EQ(set.Describe(), standin::validation::DataSetForRound(12345, round).Describe());
  }
  EXPECT_EQ(configs.size(), standin::validation::ConfigVariants());
  EXPECT_EQ(modules.size(), standin::validation::ModuleVariants());
}

}  // namespace
