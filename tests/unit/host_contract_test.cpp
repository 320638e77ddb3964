// The stand-in host's own checks: what it reports when an XP breaks a host contract, and how it
// formats messages.
#include <cstring>

#include "plugin/messages.h"
#include "plugin/requests.h"
#include "unit/host_fixture.h"

namespace {

using HostContract = HostTest;

std::uint32_t XP_HOSTCALL EndTwice() {
  CmdEnd();
  CmdEnd();
  return 0;
}
std::uint32_t XP_HOSTCALL NeverEnds() { return 0; }
std::uint32_t XP_HOSTCALL CallsAfterEnd() {
  CmdEnd();
  xp::ShowInfo("late");
  return 0;
}
std::uint32_t XP_HOSTCALL WindowTextWithoutWindow() {
  xp::FormSt(host::kFormTextWindow, "line");
  CmdEnd();
  return 0;
}
std::uint32_t XP_HOSTCALL UnknownMode() {
  xp::FormSt(7, "x");
  CmdEnd();
  return 0;
}
std::uint32_t XP_HOSTCALL EndsProperly() {
  CmdEnd();
  return 0;
}

TEST_F(HostContract, CommandEndingFaultsAreViolations) {
  struct Case {
    host::CommandHandler handler;
    const char* expected;
  };
  const Case cases[] = {{EndTwice, "after CmdEnd"},
                        {NeverEnds, "ended without CmdEnd"},
                        {CallsAfterEnd, "host call _FormSt after CmdEnd"},
                        {WindowTextWithoutWindow, "mode 2 with no text window"},
                        {UnknownMode, "unknown mode 7"}};
  for (const Case& c : cases) {
    SetUp();
    Run(c.handler);
    EXPECT_EQ(Violations(), 1) << c.expected << "\n" << ViolationTexts();
    EXPECT_NE(ViolationTexts().find(c.expected), std::string::npos) << ViolationTexts();
  }
  SetUp();
  Run(EndsProperly);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  EXPECT_EQ(Named("cmdend").size(), 1u);
}

TEST_F(HostContract, FormatsPlaceholdersByTypeWord) {
  std::int32_t twelve = 12, three = -3;
  char buffer[64];
  xp::FormSt(xp::BufferTarget(buffer), "A !01 B !02 C !01 !x !00 !", xp::IntValue(&twelve), xp::IntValue(&three));
  EXPECT_STREQ(buffer, "A 12 B -3 C 12 !x !00 !");
  xp::FormSt(xp::BufferTarget(buffer), "[!01][!02]", xp::TextValue("t"), xp::LineValue("u"));
  EXPECT_STREQ(buffer, "[t][u]");
  EXPECT_EQ(Violations(), 0);
  xp::FormSt(host::kFormInfo, "Symbol Count: !01\nVaricolor Count: !02", xp::IntValue(&twelve), xp::IntValue(&three));
  const auto messages = Named("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["text"], "Symbol Count: 12\nVaricolor Count: -3");
  EXPECT_EQ(messages[0]["mode"], "info");
}

char gAnswer[32];
const char* const kPrompt[] = {"Q: "};
host::RequestRecord gBad;

std::uint32_t XP_HOSTCALL Done(std::uint32_t, std::uint32_t, std::uint32_t) {
  CmdEnd();
  return 0;
}
std::uint32_t XP_HOSTCALL AskBad() {
  _ReqData(&gBad);
  CmdEnd();
  return 0;
}

TEST_F(HostContract, RequestRecordsAreCheckedByteForByte) {
  struct Case {
    const char* what;
    void (*spoil)(host::RequestRecord&);
  };
  const Case cases[] = {
      {"size is not 49", [](host::RequestRecord& r) { r.size.set(48); }},
      {"type is neither", [](host::RequestRecord& r) { r.type.set(3); }},
      {"byte +12", [](host::RequestRecord& r) { r.byte12.set(0); }},
      {"word +21", [](host::RequestRecord& r) { r.word21.set(1); }},
      {"+29..+48", [](host::RequestRecord& r) { r.zero29[19] = 1; }},
  };
  for (const Case& c : cases) {
    SetUp();
    gBad = xp::MakeRequest(host::kRequestText, host::kRequestFlagName, gAnswer, kPrompt, Done);
    c.spoil(gBad);
    Run(AskBad, {"x"});
    EXPECT_NE(ViolationTexts().find(c.what), std::string::npos) << c.what << ": " << ViolationTexts();
    EXPECT_TRUE(Named("prompt").empty()) << c.what;
  }
}

}  // namespace
