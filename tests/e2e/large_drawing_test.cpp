// A drawing of more records than the process has room to guard, in the default mode: it opens,
// the records past the room are packed and counted, and the options that say how records are
// held take effect whatever their place around --open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/session.h"
#include "temp_folder.h"

namespace {

TEST(LargeDrawing, OpensInTheDefaultModeAndHowRecordsAreHeldDoesNotDependOnTheOptionsOrder) {
  const TempFolder folder("large");
  const std::string file = folder.Path("large.fcw");
  // 20,000 top-level entities are some 35,000 records: under Wine on Linux more than the
  // process's memory mappings can guard (two a record).
  const e2e::Session made = e2e::RunHost("", {"--generate", "1:20000", "--no-guard-pages", "--no-byte-check", "--save", file});
  ASSERT_EQ(made.exitCode, 0) << made.output.substr(0, 2000);
  ASSERT_EQ(made.Count("generated"), 1);
  const std::size_t records = made.Named("generated")[0]["records"];

  const e2e::Session guarded = e2e::RunHost("SYMCOUNT\n", {"--open", file, "--no-byte-check"});
  ASSERT_EQ(guarded.exitCode, 0) << guarded.output.substr(0, 2000);
  ASSERT_EQ(guarded.Count("message"), 1);
  if (guarded.Count("guard-pages") == 0) GTEST_SKIP() << "this machine has room to guard all " << records << " records";
  ASSERT_EQ(guarded.Count("guard-pages"), 1);
  const nlohmann::json counts = guarded.Named("guard-pages")[0];
  EXPECT_GT(counts["guarded"].get<std::size_t>(), 0u);
  EXPECT_GT(counts["packed"].get<std::size_t>(), 0u);
  EXPECT_EQ(counts["guarded"].get<std::size_t>() + counts["packed"].get<std::size_t>(), records);

  // --no-guard-pages packs every record as asked, before --open or after it: nothing to report.
  const std::vector<std::vector<std::string>> orders = {{"--open", file, "--no-guard-pages"},
                                                        {"--no-guard-pages", "--open", file}};
  for (const std::vector<std::string>& order : orders) {
    SCOPED_TRACE(order[0]);
    std::vector<std::string> options = order;
    options.push_back("--no-byte-check");
    const e2e::Session packed = e2e::RunHost("SYMCOUNT\n", options);
    ASSERT_EQ(packed.exitCode, 0) << packed.output.substr(0, 2000);
    EXPECT_EQ(packed.Count("guard-pages"), 0);
    ASSERT_EQ(packed.Count("message"), 1);
    EXPECT_EQ(packed.Named("message")[0], guarded.Named("message")[0]);
  }
}

}  // namespace
