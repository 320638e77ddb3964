// The stand-in host loading the real DLL: registration and the help text.
#include <gtest/gtest.h>

#include "e2e/session.h"

namespace {

// Order is part of what is tested, as the names are compared position by position. The name at
// index i belongs to handler slot i + 1, because slot 0 holds the help: MODULEMANAGER at index 15
// is handlers[16] and MM at index 16 is handlers[17].
const char* const kNames[] = {"IR", "IRD", "IRM", "IRDM", "AN", "ATLASEXPORTFILENAME", "CN", "MCN", "TN",
                              "MTN", "CITN", "MCITN", "WM", "MWM", "SCALEDRAWING", "MODULEMANAGER", "MM",
                              "SYMCOUNT"};

// Must match the DLL's text character for character, spelling and line breaks included; a change
// there needs the same change here and a new length in the INFO test.
constexpr char kHelp[] =
    "CC3+ XP\n\nIR - Creates a report containing required addons for this map, and list unknown and missing "
    "images.\nIRD - As IR, but shows all filenames\nIRM - As IR, but also associates missing files with addons\n"
    "IRDM - Combines IRD and IRM\nAN - Generates appropriate map notes for atlas maps, and delete unneccessary "
    "template notes.\nSCALEDRAWING - Scales the entire drawing, including fills and effects";

TEST(Registration, EighteenNamesInOrderWithModuleManagerAndMmSharingAHandler) {
  const e2e::Session s = e2e::RunHost("");
  ASSERT_EQ(s.exitCode, 0) << s.output;
  const auto registered = s.Named("registered");
  ASSERT_EQ(registered.size(), 1u);
  const auto names = registered[0]["names"].get<std::vector<std::string>>();
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kNames), std::end(kNames)));
  const auto handlers = registered[0]["handlers"].get<std::vector<std::uint32_t>>();
  // Eighteen commands plus the help slot. The assertion ends the test before the fixed indexes
  // below could run past a shorter vector.
  ASSERT_EQ(handlers.size(), 19u);
  EXPECT_EQ(handlers[16], handlers[17]);  // MODULEMANAGER, MM
  EXPECT_NE(handlers[0], handlers[1]);    // slot 0 is the help, not a command
  EXPECT_EQ(s.Count("violation"), 0);
}

TEST(Registration, InfoShowsTheHelpTextUnchangedAndEndsNoCommand) {
  const e2e::Session s = e2e::RunHost("INFO\n");
  ASSERT_EQ(s.exitCode, 0) << s.output;
  const auto messages = s.Named("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["mode"], "info");
  EXPECT_EQ(messages[0]["text"].get<std::string>(), kHelp);
  EXPECT_EQ(messages[0]["text"].get<std::string>().size(), 395u);
  EXPECT_EQ(s.Count("cmdend"), 0);
}

}  // namespace
