// The stand-in's fault injection on its own, in ordinary runs. The failures --fail-load and
// --fail-save inject are reported as the host's own failed calls are, so that a tool reading the
// transcript cannot tell them apart but by `injected`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/session.h"
#include "temp_folder.h"

namespace {

// One drawing and --fail-save 1 make the batch's only save the one that fails. The list in the
// DLSave event is then matched with the one in the DLLoad event, which ties the failure to the
// drawing that was loaded.
TEST(FaultInjection, AnInjectedSaveFailureNamesTheListItWasGiven) {
  const TempFolder tree("fail-save");
  const std::string map = e2e::ReadFile(e2e::SourcePath("samples\\drawings\\castle-map.json"));
  ASSERT_FALSE(map.empty());
  tree.File("map.fcw", map);
  const e2e::Session s = e2e::RunHost("MCN\n" + tree.root() + "\n", {"--fail-save", "1"});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  nlohmann::json load, save;
  // Later events overwrite earlier ones, so each variable ends up with the last call of its kind;
  // with a single file in the tree that is the one call expected.
  for (const auto& f : s.Named("file")) {
    if (f["call"] == "DLLoad") load = f;
    if (f["call"] == "DLSave") save = f;
  }
  ASSERT_EQ(load.value("ok", false), true) << s.output;
  // A json that no event filled is still null, and indexing it below would give null fields
  // instead of a clear failure.
  ASSERT_FALSE(save.is_null()) << s.output;
  EXPECT_EQ(save["ok"], false);
  EXPECT_EQ(save["injected"], true);
  // Two zeros would match as well, so the list has to be non-zero before the comparison says
  // anything.
  EXPECT_NE(load["list"], 0);
  EXPECT_EQ(save["list"], load["list"]) << save.dump();
  EXPECT_EQ(e2e::ReadFile(tree.Path("map.fcw")), map);
}

TEST(FaultInjection, TheNthLoadGivesZeroAndTheBatchGoesOn) {
  const TempFolder folder("fault-load");
  for (const char* name : {"a.fcw", "b.fcw", "c.fcw"})
    ASSERT_EQ(e2e::RunHost("", {"--generate", "3:5", "--save", folder.Path(name)}).exitCode, 0);
  const std::string before = e2e::ReadFile(folder.Path("b.fcw"));
  // The count runs over the whole batch: load 1 is a.fcw, load 2 is b.fcw and gets the failure,
  // load 3 is c.fcw.
  const e2e::Session s = e2e::RunHost("MCN\n" + folder.root() + "\n", {"--fail-load", "2"});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  std::vector<std::string> loads;
  for (const auto& f : s.Named("file"))
    if (f.at("call") == "DLLoad") loads.push_back(f.at("path").get<std::string>() + (f.at("ok") == true ? "" : " failed"));
  EXPECT_EQ(loads, (std::vector<std::string>{folder.Path("a.fcw"), folder.Path("b.fcw") + " failed", folder.Path("c.fcw")}));
  EXPECT_EQ(e2e::ReadFile(folder.Path("b.fcw")), before);  // not loaded, so not saved
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
}

TEST(FaultInjection, LongFullNamesFillTheBufferSoNothingIsFound) {
  const TempFolder data("fault-names");
  data.Folder("Bitmaps");
  data.File("Bitmaps\\Grass.png", "png");
  data.File("ImageReport.xml", "<addons><addon name=\"A\"><prefix>@Bitmaps</prefix></addon></addons>");
  const std::string map = data.Path("map.fcw");
  e2e::WriteFile(map, R"({"fcw32Drawing": 1, "entities": [{"type": "image", "path": "@Bitmaps\\Grass.png"}]})");
  // This run is the control: @Bitmaps resolves and the image is found, so the report holds add-on
  // A alone. Without it, a missing image in the second run could just as well come from a bad
  // fixture.
  const e2e::Session plain = e2e::RunHost("IR\n", {"--data", data.root(), "--open", map});
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  ASSERT_EQ(plain.Named("window").size(), 1u) << plain.output;
  EXPECT_EQ(plain.Named("window")[0].at("text"), "A\r\n");
  // With every expansion 259 characters long, neither the configuration nor the image is there.
  const e2e::Session s = e2e::RunHost("IR\n", {"--data", data.root(), "--open", map, "--long-full-names"});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  ASSERT_EQ(s.Named("window").size(), 1u) << s.output;
  // The add-on part is empty, which leaves a bare line break, and the path appears as the drawing
  // stores it, with its prefix unexpanded.
  EXPECT_EQ(s.Named("window")[0].at("text"), "\r\nMissing:\r\n  @Bitmaps\\Grass.png\r\n");
  ASSERT_EQ(s.Named("message").size(), 1u);
  EXPECT_EQ(s.Named("message")[0].at("mode"), "error");
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
}

}  // namespace
