// The call contracts of the load, INFO and the unload, and of the module manager's commands
// (e2e/call_contract.h says how the calls are held).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/call_contract.h"
#include "e2e/checks.h"
#include "e2e/session.h"
#include "display_use.h"
#include "expected_texts.h"
#include "temp_folder.h"

namespace call_contract {
namespace {

using e2e::ExpectCleanRun;

// Runs the host with tracing on and holds the recorded calls to an exact ordered list, so an extra
// or absent call fails as much as a changed one. The first test covers a whole session from load
// to unload, the second only the calls that belong to one command.
TEST(CallContract, LoadInformationAndUnload) {
  const e2e::Session s = e2e::RunHost("INFO\n", {"--trace"});
  ExpectCleanRun(s);
  // Every call of the run is kept, since CallsOf starts at a command's event and drops
  // _XPUnregCmd, which would lose both ends of the session.
  std::vector<json> calls;
  for (const json& e : s.events)
    if (e.value("event", "") == "call") calls.push_back(e);
  const std::string help =
      "CC3+ XP\n\n"
      "IR - Creates a report containing required addons for this map, and list unknown and missing images.\n"
      "IRD - As IR, but shows all filenames\n"
      "IRM - As IR, but also associates missing files with addons\n"
      "IRDM - Combines IRD and IRM\n"
      "AN - Generates appropriate map notes for atlas maps, and delete unneccessary template notes.\n"
      "SCALEDRAWING - Scales the entire drawing, including fills and effects";
  // One registration at load, whatever threads the process starts, and the same record withdrawn.
  ExpectCalls(calls, {Call("_XPRegCmd", {{"record", "$record"}}), Message(help, kModeInfo),
                      Call("_XPUnregCmd", {{"record", "$record"}})});
}

TEST(CallContract, ModuleManager) {
  XPTOOLS_NEEDS_DISPLAY("the module manager dialog");
  const TempFolder data("module-manager-calls");
  data.File("System\\ModuleManager\\Installed\\good.module", "<module><name>Good</name><version>2</version></module>");
  // The XML breaks off inside the name element, so this file brings up the one load error expected
  // below; good.module adds no message.
  data.File("System\\ModuleManager\\Installed\\broken.module", "<module><name>");
  for (const char* command : {"MODULEMANAGER", "MM"}) {
    SCOPED_TRACE(command);
    // The second script line closes the dialog, so the command can reach its CmdEnd.
    const e2e::Session s =
        e2e::RunHost(std::string(command) + "\nDIALOG PRESS Close\n", {"--trace", "--data", data.root()});
    ExpectCleanRun(s);
    ExpectCalls(CallsOf(s, command),
                {FullName("@System\\ModuleManager\\Installed\\*.module"),
                 Message(expected::kModuleLoadError, kModeError), End()});
  }
}

}  // namespace
}  // namespace call_contract
