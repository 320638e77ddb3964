// The order of a command's events in the transcript. The stand-in's parts add their events from
// hooks around each command (the text window's, the command checks', the data folder's, --save's),
// and tools that read the transcript rely on that order: a change to how the hooks are put
// together must not reorder them without a test saying so.
#include <gtest/gtest.h>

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

}  // namespace
