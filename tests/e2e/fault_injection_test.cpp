// The failures --fail-load and --fail-save inject are reported as the host's own failed calls
// are, so that a tool reading the transcript cannot tell them apart but by `injected`.
#include <gtest/gtest.h>

#include <string>

#include "e2e/session.h"
#include "temp_folder.h"

namespace {

TEST(FaultInjection, AnInjectedSaveFailureNamesTheListItWasGiven) {
  const TempFolder tree("fail-save");
  const std::string map = e2e::ReadFile(e2e::SourcePath("samples\\drawings\\castle-map.json"));
  ASSERT_FALSE(map.empty());
  tree.File("map.fcw", map);
  const e2e::Session s = e2e::RunHost("MCN\n" + tree.root() + "\n", {"--fail-save", "1"});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  nlohmann::json load, save;
  for (const auto& f : s.Named("file")) {
    if (f["call"] == "DLLoad") load = f;
    if (f["call"] == "DLSave") save = f;
  }
  ASSERT_EQ(load.value("ok", false), true) << s.output;
  ASSERT_FALSE(save.is_null()) << s.output;
  EXPECT_EQ(save["ok"], false);
  EXPECT_EQ(save["injected"], true);
  EXPECT_NE(load["list"], 0);
  EXPECT_EQ(save["list"], load["list"]) << save.dump();
  EXPECT_EQ(e2e::ReadFile(tree.Path("map.fcw")), map);
}

}  // namespace
