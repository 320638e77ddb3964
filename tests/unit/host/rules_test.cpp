// The rule table: well-formed unique ids, found by id, listed in host/README.md as they are; and
// the `violation` event names its rule.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/checks/rules.h"
#include "unit/host_fixture.h"

namespace {

using standin::rules::FindRule;
using standin::rules::Rules;

// The set's insert tells a duplicate by its second value. A description must be one line because
// the README test compares it with a single table row.
TEST(Rules, IdsAreUniqueKebabCaseAndEachRuleHasALine) {
  std::set<std::string_view> seen;
  for (const standin::rules::Rule& r : Rules()) {
    EXPECT_TRUE(standin::rules::WellFormed(r.id)) << r.id;
    EXPECT_TRUE(seen.insert(r.id).second) << r.id << " twice";
    EXPECT_FALSE(r.description.empty()) << r.id;
    EXPECT_EQ(r.description.find('\n'), std::string_view::npos) << r.id;
  }
  // Each of these breaks the id form in one way: empty, a hyphen at the start, at the end or
  // doubled, a capital, a space, an underscore.
  for (const char* bad : {"", "-cmdend", "cmdend-", "cmdend--twice", "CmdEnd-twice", "cmdend twice", "cmdend_twice"})
    EXPECT_FALSE(standin::rules::WellFormed(bad)) << bad;
}

TEST(Rules, FindRuleFindsEveryIdAndNoOther) {
  for (const standin::rules::Rule& r : Rules()) {
    const standin::rules::Rule* found = FindRule(r.id);
    ASSERT_NE(found, nullptr) << r.id;
    EXPECT_EQ(found->id, r.id);
  }
  // Near misses of a real id, cut short, padded or in capitals: the lookup must match the whole id
  // exactly.
  for (const char* unknown : {"", "cmdend", "cmdend-twice ", "CMDEND-TWICE", "cmdend-twic"})
    EXPECT_EQ(FindRule(unknown), nullptr) << unknown;
  EXPECT_EQ(FindRule("cmdend-twice")->description, "a command called CmdEnd a second time");
}

// The rows of the table under "## Rules" in host/README.md: `| `id` | description |`.
std::vector<std::pair<std::string, std::string>> ReadmeRules() {
  // Under Wine, drive Z: is the root of the Linux file system, so the source directory's path is
  // reached through it.
  std::string path = std::string("Z:") + XPTOOLS_SOURCE_DIR + "/host/README.md";
  for (char& c : path)
    if (c == '/') c = '\\';
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::pair<std::string, std::string>> rows;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    // Any other "## " heading ends the section. A "### " one does not, as its third character is
    // no space.
    if (line.rfind("## ", 0) == 0) inSection = line == "## Rules";
    if (!inSection || line.rfind("| `", 0) != 0) continue;
    // For "| `a-b` | text |" the id starts at 3 and idEnd is 6, so the description starts at 10
    // and takes 16 - 2 - 10 = 4 characters.
    const std::size_t idEnd = line.find("` | ", 3);
    if (idEnd == std::string::npos || line.size() < 2 || line.substr(line.size() - 2) != " |") {
      ADD_FAILURE() << "not a row of id and description: " << line;
      continue;
    }
    rows.emplace_back(line.substr(3, idEnd - 3), line.substr(idEnd + 4, line.size() - 2 - (idEnd + 4)));
  }
  return rows;
}

TEST(Rules, HostReadmeListsTheTableInItsOrder) {
  std::vector<std::pair<std::string, std::string>> table;
  for (const standin::rules::Rule& r : Rules()) table.emplace_back(std::string(r.id), std::string(r.description));
  const auto readme = ReadmeRules();
  EXPECT_EQ(readme.size(), table.size());
  // Runs to the longer of the two lists, so a row that only one side has is reported too, as
  // "nothing" on the other. It stops at the first difference, since one row put in or left out
  // shifts all those after it.
  for (std::size_t i = 0; i < std::max(readme.size(), table.size()); ++i) {
    const auto* want = i < table.size() ? &table[i] : nullptr;
    const auto* have = i < readme.size() ? &readme[i] : nullptr;
    if (!want || !have || *want != *have) {
      ADD_FAILURE() << "row " << i + 1 << ": the table has " << (want ? want->first + " | " + want->second : "nothing")
                    << ", host/README.md " << (have ? have->first + " | " + have->second : "nothing");
      break;
    }
  }
}

using RuleEvents = HostTest;

TEST_F(RuleEvents, AViolationEventNamesItsRuleBesideItsText) {
  ExpectViolations();
  CmdEnd();
  const auto violations = Named("violation");
  ASSERT_EQ(violations.size(), 1u);
  // The whole object is compared, so a field more or less in the event fails as well.
  EXPECT_EQ(violations[0], (nlohmann::json{{"event", "violation"}, {"what", "CmdEnd outside a command"},
                                           {"rule", "cmdend-outside"}}));
  EXPECT_TRUE(HasViolation("cmdend-outside"));
  EXPECT_FALSE(HasViolation("cmdend-missing"));
}

}  // namespace
