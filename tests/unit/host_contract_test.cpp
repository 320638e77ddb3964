// The stand-in host's own checks: what it reports when an XP breaks a host contract, and how it
// formats messages.
#include <cstring>

#include "plugin/messages.h"
#include "plugin/requests.h"
#include "unit/host_fixture.h"

namespace {

using HostContract = HostTest;

// CmdEnd is itself a host call, so the second one counts as a call made after the command has
// ended.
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
// Sends a line in the text window mode, mode 2 in the expected message, with no _TextWin call
// before it. CmdEnd still follows, so the mode is the only rule broken.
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
  // Without this, TearDown would turn the violations provoked here into a failure. The later calls
  // of SetUp do not clear it.
  ExpectViolations();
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
    // gtest has already run SetUp once; running it again gives each case an empty event list and a
    // fresh count, so exactly one violation can be demanded.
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
  // Placeholders go by number, not by order of appearance: !01 appears twice and gives 12 both
  // times, while !02 gives -3. What names no value, here !x, !00 and the lone !, stays in the text
  // as written.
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
// Ends the command itself, because a spoilt record is expected to bring no prompt and so no answer
// for Done to take.
std::uint32_t XP_HOSTCALL AskBad() {
  _ReqData(&gBad);
  CmdEnd();
  return 0;
}

TEST_F(HostContract, RequestRecordsAreCheckedByteForByte) {
  ExpectViolations();
  struct Case {
    const char* what;
    void (*spoil)(host::RequestRecord&);
  };
  // Each entry changes one field of a valid record. Index 19 of zero29 is the byte at 29 + 19 =
  // 48, the last of its range, so a check that stopped short would miss it.
  const Case cases[] = {
      {"size is not 49", [](host::RequestRecord& r) { r.size.set(48); }},
      {"type is neither", [](host::RequestRecord& r) { r.type.set(3); }},
      {"byte +12", [](host::RequestRecord& r) { r.byte12.set(0); }},
      {"word +21", [](host::RequestRecord& r) { r.word21.set(1); }},
      {"+29..+48", [](host::RequestRecord& r) { r.zero29[19] = 1; }},
  };
  for (const Case& c : cases) {
    SetUp();
    // Built anew for each case, or the previous case's damage would still be in it.
    gBad = xp::MakeRequest(host::kRequestText, host::kRequestFlagName, gAnswer, kPrompt, Done);
    c.spoil(gBad);
    Run(AskBad, {"x"});
    EXPECT_NE(ViolationTexts().find(c.what), std::string::npos) << c.what << ": " << ViolationTexts();
    EXPECT_TRUE(Named("prompt").empty()) << c.what;
  }
}

}  // namespace

namespace {

// A text window record written out here word by word, apart from the contract header, so that a
// wrong value in the header's table fails here even though the XP and the stand-in agree on it.
void XP_HOSTCALL NoWindowText() {}
host::TextWinRecord gWindow;

host::TextWinRecord GoodWindowRecord() {
  host::TextWinRecord r{};
  auto word = [&r](std::size_t offset, std::uint32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&r) + offset, &value, sizeof value);
  };
  word(0, 96);
  r.title.set("Image Report");
  r.callback.set(&NoWindowText);
  // Pairs of byte offset and value; offsets 20 to 32 hold floats as bit patterns. Words not set
  // here stay zero from r{}, and the checks on the fixed words rely on that too.
  const std::uint32_t fixed[][2] = {{12, 2}, {20, 0x3dcccccd}, {24, 0x3e99999a}, {28, 0x3f733333},
                                    {32, 0x3f666666}, {44, 1}, {60, 1}};
  for (const auto& f : fixed) word(f[0], f[1]);
  return r;
}

std::uint32_t XP_HOSTCALL OpenWindow() {
  _TextWin(&gWindow);
  CmdEnd();
  return 0;
}

TEST_F(HostContract, TextWindowRecordsAreCheckedWordForWord) {
  gWindow = GoodWindowRecord();
  Run(OpenWindow);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();

  struct Case {
    std::size_t offset;
    const char* what;
  };
  const Case cases[] = {{0, "size is not 96"},          {4, "fixed word"},  {12, "fixed word"},
                        {20, "float 1"},                {28, "float 3"},    {32, "float 4"},
                        {36, "fixed word"},             {44, "fixed word"}, {56, "fixed word"},
                        {60, "fixed word"},             {64, "64..95"},     {95, "64..95"}};
  for (const Case& c : cases) {
    SetUp();
    gWindow = GoodWindowRecord();
    // Flipping one bit changes the byte whatever it held: the size 96 (0x60) becomes 112 (0x70).
    // In a float's lowest byte it is a tiny change, so a comparison with a tolerance would let it
    // through.
    reinterpret_cast<unsigned char*>(&gWindow)[c.offset] ^= 0x10;
    Run(OpenWindow);
    EXPECT_NE(ViolationTexts().find(c.what), std::string::npos) << "+" << c.offset << ": " << ViolationTexts();
  }
}

}  // namespace
