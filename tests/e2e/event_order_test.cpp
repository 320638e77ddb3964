// The order of a command's events in the transcript. The stand-in's parts add their events from
// hooks around each command (the text window's, the command checks', the data folder's, --save's),
// and tools that read the transcript rely on that order: a change to how the hooks are put
// together must not reorder them without a test saying so.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/session.h"
#include "temp_folder.h"

namespace {

struct OrderCase {
  const char* name;
  const char* script;
  std::vector<std::string> events;  // every event's name, in order
};

// The events' names, without the stand-in's notices, which depend on the machine (a display or not).
std::vector<std::string> EventNames(const e2e::Session& s) {
  std::vector<std::string> names;
  for (const nlohmann::json& e : s.events)
    if (e.value("event", "") != "notice") names.push_back(e.value("event", ""));
  return names;
}

TEST(EventOrder, ACommandsEventsComeInTheOrderTheToolsReadThem) {
  const OrderCase cases[] = {
      // The text window the command filled is shown once it ended, before what it changed.
      {"report", "IR\n", {"registered", "command", "cmdend", "window", "changes", "file", "summary"}},
      // The prompt and its answer, then what the command did before its end: its undo mark and
      // what it wrote to the debugger.
      {"prompted",
       "SCALEDRAWING\n2\n",
       {"registered", "command", "prompt", "answer", "undomark", "debug", "cmdend", "changes", "file", "summary"}},
      {"both",
       "IR\nSCALEDRAWING\n2\n",
       {"registered", "command", "cmdend", "window", "changes", "command", "prompt", "answer", "undomark", "debug",
        "cmdend", "changes", "file", "summary"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder(std::string("event-order-") + c.name);
    const e2e::Session s =
        e2e::RunHost(c.script, {"--data", e2e::SourcePath("samples/data"), "--open",
                                e2e::SourcePath("samples/harbour_town.json"), "--save", folder.Path("saved.json")});
    ASSERT_EQ(s.exitCode, 0) << s.output;
    EXPECT_EQ(EventNames(s), c.events) << s.output;
  }
}

// What the parts do as the run starts and ends comes in their order: the validator's folder tree
// is made before the generated drawing, and --open's file replaces that drawing, as the parts
// start one after the other; --save writes the drawing after the last command.
TEST(EventOrder, TheRunsStartAndEndEffectsComeInTheOrderOfTheParts) {
  const TempFolder folder("event-order-start");
  const e2e::Session s = e2e::RunHost(
      "DUMP\n", {"--no-window", "--data", e2e::SourcePath("samples/data"), "--generate-tree",
                 "5:" + folder.Path("tree"), "--generate", "3:20", "--open", e2e::SourcePath("samples/harbour_town.json"),
                 "--save", folder.Path("saved.json")});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  std::vector<std::string> names;
  for (const nlohmann::json& e : s.events) {
    std::string name = e.value("event", "");
    if (name == "notice") name += ": " + e.value("text", "").substr(0, 21);
    if (name == "file") name += ": " + e.value("call", "");
    names.push_back(name);
  }
  const std::vector<std::string> expected = {"registered", "notice: generated folder tree", "generated", "command",
                                             "drawing",    "file: --save",                  "summary"};
  EXPECT_EQ(names, expected) << s.output;
  const std::vector<nlohmann::json> dumped = s.Named("drawing");
  ASSERT_EQ(dumped.size(), 1u);
  EXPECT_EQ(dumped[0]["document"]["entities"][0].value("text", ""), "Harbour town template, version 2")
      << "the drawing of --open is the open one, not the generated one";
}

// After a command, the command checks say what it changed before the batch checks say what it
// left behind; both come after the command's end. BadXP's LEAKLOAD loads batch\MAP.FCT and keeps it.
TEST(EventOrder, TheCommandChecksComeBeforeTheBatchChecks) {
  const TempFolder folder("event-order-checks");
  folder.File("batch\\MAP.FCT", e2e::ReadFile(e2e::SourcePath("samples/harbour_town.json")));
  const std::string script = folder.File("script.txt", "LEAKLOAD\nFPU\n");
  std::string line = "\"";
  line.append(e2e::BuildPath("fcw32.exe")).append("\" --json --no-window --current-folder \"").append(folder.root()).append("\" \"").append(e2e::BuildPath("tests\\bad_xp\\BadXP.dll"));
  line.append("\" \"").append(script).append("\"");
  const e2e::ProcessResult run = e2e::RunProcess(line, false);
  ASSERT_EQ(run.exitCode, 1) << run.output;
  std::vector<std::string> names;
  std::istringstream lines(run.output);
  for (std::string text; std::getline(lines, text);) {
    if (text.empty() || text[0] != '{') continue;
    const nlohmann::json e = nlohmann::json::parse(text);
    std::string name = e.value("event", "");
    // Named by the command; the load check's violation (BadXP imports a name no host exports) is
    // left out.
    if (name == "violation") name += ": " + e.value("what", "").substr(0, e.value("what", "").find(' '));
    if (name != "violation: the") names.push_back(name);
  }
  const std::vector<std::string> expected = {
      "registered", "command", "file",           "cmdend",  "changes", "violation: LEAKLOAD",
      "command",    "cmdend",  "violation: FPU", "violation: FPU", "changes", "summary"};
  EXPECT_EQ(names, expected) << run.output;
}

}  // namespace
