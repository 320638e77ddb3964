// The stand-in host's own checks: what it reports when an XP breaks a host contract, and how it
// formats messages.
#include <cstdlib>
#include <cstring>

#include "drawing/notes.h"
#include "plugin/messages.h"
#include "plugin/requests.h"
#include "host/api/address_checks.h"
#include "host/session/host_root.h"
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
  ExpectViolations();
  struct Case {
    host::CommandHandler handler;
    rule_checks::RuleId rule;
    const char* text;  // what the text must say beyond its rule, if anything
  };
  const Case cases[] = {{EndTwice, "cmdend-twice", nullptr},
                        {NeverEnds, "cmdend-missing", nullptr},
                        {CallsAfterEnd, "call-after-cmdend", "host call _FormSt after CmdEnd of TEST"},
                        {WindowTextWithoutWindow, "formst-no-window", nullptr},
                        {UnknownMode, "formst-mode", "unknown mode 7"}};
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.rule.id());
    Run(c.handler);
    EXPECT_EQ(ViolationRules(), std::vector<std::string>{std::string(c.rule.id())}) << ViolationTexts();
    if (c.text) {
      EXPECT_NE(ViolationTexts().find(c.text), std::string::npos) << ViolationTexts();
    }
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
  ExpectViolations();
  struct Case {
    rule_checks::RuleId rule;
    const char* what;  // which of the rule's words the text names
    void (*spoil)(host::RequestRecord&);
  };
  const Case cases[] = {
      {"prompt-record-size", "size is not 49: it is 48", [](host::RequestRecord& r) { r.size.set(48); }},
      {"prompt-record-word", "type is neither", [](host::RequestRecord& r) { r.type.set(3); }},
      {"prompt-record-word", "byte +12", [](host::RequestRecord& r) { r.byte12.set(0); }},
      {"prompt-record-word", "word +21", [](host::RequestRecord& r) { r.word21.set(1); }},
      {"prompt-record-word", "+29..+48", [](host::RequestRecord& r) { r.zero29[19] = 1; }},
      {"prompt-record-missing", "no callback", [](host::RequestRecord& r) { r.callback.set(nullptr); }},
  };
  for (const Case& c : cases) {
    SetUp();
    gBad = xp::MakeRequest(host::kRequestText, host::kRequestFlagName, gAnswer, kPrompt, Done);
    c.spoil(gBad);
    Run(AskBad, {"x"});
    EXPECT_TRUE(HasViolation(c.rule)) << c.what << ": " << rule_checks::RulesText(events);
    EXPECT_NE(ViolationTexts().find(c.what), std::string::npos) << c.what << ": " << ViolationTexts();
    EXPECT_TRUE(Named("prompt").empty()) << c.what;
  }
}

// As an XP asks: the callback ends the command, nothing after _ReqData.
std::uint32_t XP_HOSTCALL AskBadAndReturn() {
  _ReqData(&gBad);
  return 0;
}

// A refused prompt never calls its callback, which would have ended the command; the XP cannot
// know (_ReqData's result means nothing). The refusal is the one violation, the missing end a notice.
TEST_F(HostContract, ARefusedPromptIsTheViolationNotTheEndItsCallbackWouldHaveMade) {
  ExpectViolations();
  gBad = xp::MakeRequest(host::kRequestText, host::kRequestFlagName, gAnswer, kPrompt, Done);
  gBad.size.set(45);
  Run(AskBadAndReturn, {"x"});
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"prompt-record-size"}) << ViolationTexts();
  EXPECT_EQ(ViolationTexts(), "_ReqData record: size is not 49: it is 45\n");
  std::string notices;
  for (const auto& e : Named("notice")) notices += e["text"].get<std::string>() + "\n";
  EXPECT_NE(notices.find("ended without CmdEnd: its prompt was refused"), std::string::npos) << notices;

  // A command that asks nothing and never ends is still a violation.
  SetUp();
  Run(NeverEnds);
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"cmdend-missing"}) << ViolationTexts();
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
  ExpectViolations();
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
    reinterpret_cast<unsigned char*>(&gWindow)[c.offset] ^= 0x10;
    Run(OpenWindow);
    EXPECT_TRUE(HasViolation("textwin-record")) << "+" << c.offset << ": " << rule_checks::RulesText(events);
    EXPECT_NE(ViolationTexts().find(c.what), std::string::npos) << "+" << c.offset << ": " << ViolationTexts();
  }
}

host::MessageArgs Word(const void* address) {
  return static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(address));
}

TEST_F(HostContract, PlaceholdersMayNameOnlyThePairsTheRecordCarries) {
  ExpectViolations();
  std::int32_t twelve = 12, three = 3;
  // One pair per distinct placeholder, numbered from 1: what else a format names is not there.
  struct Case {
    const char* format;
    int pairs;
    const char* shown;
    const char* violation;  // nullptr: none
  };
  const Case cases[] = {
      {"Symbol Count: !01\nVaricolor Count: !02", 2, "Symbol Count: 12\nVaricolor Count: 3", nullptr},
      {"!01 and !01 again, then !02", 2, "12 and 12 again, then 3", nullptr},
      {"Symbol Count: !01\nVaricolor Count: !03", 2, "Symbol Count: 12\nVaricolor Count: !03",
       "placeholder !03 names an argument the record does not carry"},
      {"only !02", 1, "only !02", "placeholder !02 names an argument the record does not carry"},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.format);
    // The words after the record's last pair hold a pair that looks right, as a stale call's
    // record on the stack would.
    const host::MessageArgs args[7] = {Word(c.format), Word(&twelve), host::kTypeInt32,
                                       Word(c.pairs > 1 ? &three : &twelve), host::kTypeInt32,
                                       Word(&three), host::kTypeInt32};
    _FormSt(args, host::kFormInfo);
    const auto messages = Named("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["text"], c.shown);
    if (c.violation) {
      EXPECT_EQ(ViolationRules(), std::vector<std::string>{"formst-placeholder"}) << ViolationTexts();
      EXPECT_NE(ViolationTexts().find(c.violation), std::string::npos) << ViolationTexts();
    } else {
      EXPECT_EQ(Violations(), 0) << ViolationTexts();
    }
  }
  // Values the host cannot read are named, not read.
  SetUp();
  const host::MessageArgs unreadable[5] = {Word("!01 !02"), Word(nullptr), host::kTypeInt32, 0x10, host::kTypeText};
  _FormSt(unreadable, host::kFormInfo);
  ASSERT_EQ(Named("message").size(), 1u);
  EXPECT_EQ(Named("message")[0]["text"], "!01 !02");
  EXPECT_EQ(ViolationRules(), (std::vector<std::string>{"formst-unreadable", "formst-unreadable"})) << ViolationTexts();
  EXPECT_NE(ViolationTexts().find("!01 has an integer address that cannot be read"), std::string::npos);
  EXPECT_NE(ViolationTexts().find("!02 has a text that cannot be read to its end"), std::string::npos);
}

char gAnswerBuffer[32];
const char* const kNamePrompt[] = {"Variable: "};
host::RequestRecord gNameRequest;
std::string gLong;

std::uint32_t XP_HOSTCALL FormatIntoAnswer(std::uint32_t, std::uint32_t, std::uint32_t) {
  xp::FormSt(xp::BufferTarget(gAnswerBuffer), "!01", xp::TextValue(gLong.c_str()));
  CmdEnd();
  return 0;
}
std::uint32_t XP_HOSTCALL AskName() {
  _ReqData(&gNameRequest);
  return 0;
}

TEST_F(HostContract, ABufferResultIsHeldToTheBufferWhereTheHostKnowsItsSize) {
  ExpectViolations();
  struct Case {
    const char* what;
    std::size_t length;  // of the formatted text
    std::size_t room;    // bytes the buffer has
  };
  // A block of malloc: its size is the host's to ask.
  for (const Case& c : {Case{"fits with its NUL", 15, 16}, Case{"one byte over", 16, 16}, Case{"far over", 300, 16}}) {
    SetUp();
    SCOPED_TRACE(c.what);
    const std::string text(c.length, 'x');
    char* buffer = static_cast<char*>(std::malloc(c.room));
    xp::FormSt(xp::BufferTarget(buffer), "!01", xp::TextValue(text.c_str()));
    const bool fits = c.length + 1 <= c.room;
    EXPECT_EQ(rule_checks::CountRule(events, "formst-overflow"), fits ? 0 : 1) << ViolationTexts();
    EXPECT_EQ(Violations(), fits ? 0 : 1) << ViolationTexts();
    if (!fits) {
      EXPECT_NE(ViolationTexts().find("is longer than its buffer, a malloc block of 16 bytes"), std::string::npos)
          << ViolationTexts();
    }
    // Cut to fit, terminated: nothing is written past the block.
    EXPECT_EQ(std::string(buffer), text.substr(0, c.room - 1));
    std::free(buffer);
  }

  // The answer buffer of a request the XP made: the record says it is a name, 32 bytes.
  for (const std::size_t length : {31u, 32u}) {
    SetUp();
    gNameRequest = xp::MakeRequest(host::kRequestText, host::kRequestFlagName, gAnswerBuffer, kNamePrompt, FormatIntoAnswer);
    gLong.assign(length, 'v');
    Run(AskName, {"x"});
    EXPECT_EQ(ViolationRules(), length == 31 ? std::vector<std::string>{} : std::vector<std::string>{"formst-overflow"})
        << ViolationTexts();
    if (length == 32) {
      EXPECT_NE(ViolationTexts().find("the answer buffer of the prompt \"Variable: \" (32 bytes)"), std::string::npos)
          << ViolationTexts();
    }
  }

  // A host record: formatting over a note's text must stay inside the record.
  SetUp();
  standin::Record* note = Add(standin::MakeNote("N", "abc"));  // 66 bytes, the text at +62
  const std::string four = "wxyz";
  xp::FormSt(reinterpret_cast<std::uintptr_t>(note->data() + host::note::kTextOffset), "!01", xp::TextValue(four.c_str()));
  EXPECT_TRUE(HasViolation("formst-overflow")) << ViolationTexts();
  EXPECT_NE(ViolationTexts().find("longer than its buffer, an entity record of 66 bytes"), std::string::npos)
      << ViolationTexts();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(note->data() + host::note::kTextOffset)), "wxy");
}

TEST_F(HostContract, AppendedRecordsAreMallocBlocksAtLeastAsLongAsTheirLength) {
  ExpectViolations();
  auto note = [](std::size_t allocated, std::uint32_t length) {
    auto* n = static_cast<unsigned char*>(std::calloc(1, allocated));
    host::entity::Length::write(n, length);
    host::entity::KindWord::write(n, host::entity::kNote);
    n[host::note::Name::offset] = 'N';
    return n;
  };
  struct Case {
    const char* what;
    std::size_t allocated;
    std::uint32_t length;
    const char* violation;
  };
  const Case cases[] = {
      {"as long as its allocation", host::note::kFixedSize, host::note::kFixedSize, nullptr},
      {"shorter than its allocation (spare bytes)", host::note::kFixedSize + 8, host::note::kFixedSize, nullptr},
      {"longer than its allocation", host::note::kFixedSize, host::note::kFixedSize + 1,
       "length 64 is larger than its allocation of 63 bytes"},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    DLApnd(0, note(c.allocated, c.length));
    if (c.violation) {
      EXPECT_EQ(ViolationRules(), std::vector<std::string>{"append-past-allocation"}) << ViolationTexts();
      EXPECT_NE(ViolationTexts().find(c.violation), std::string::npos) << ViolationTexts();
      EXPECT_TRUE(Entities().empty()) << "a record the host cannot copy whole is not appended";
    } else {
      EXPECT_EQ(Violations(), 0) << ViolationTexts();
      ASSERT_EQ(Entities().size(), 1u);
      EXPECT_EQ(Entities()[0]->size(), c.length);
    }
  }
  // A record that is no block of malloc cannot be released with free(): refused, left alone.
  SetUp();
  unsigned char onStack[host::note::kFixedSize] = {};
  host::entity::Length::write(onStack, host::note::kFixedSize);
  host::entity::KindWord::write(onStack, host::entity::kNote);
  DLApnd(0, onStack);
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"append-not-malloc"}) << ViolationTexts();
  EXPECT_TRUE(Entities().empty());
}

TEST_F(HostContract, RecordsPlacedAfterTheirGuardPageFaultOnAReadBeforeTheirStart) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "after the guard page" : "before the guard page");
    standin::Host::Get().store.guardBefore = before;
    standin::Record* r = Add(standin::MakeNote("N", "abc"));
    EXPECT_EQ(standin::Readable(r->data() - 1, 1), !before);
    EXPECT_EQ(standin::Readable(r->data() + r->size(), 1), before);
    using Side = standin::DrawingStore::Side;
    Side side = Side::Erased;
    const std::string where = standin::Host::Get().store.Describe(r->data() - 4, &side);
    if (before)
      EXPECT_EQ(where, "just before the start of an entity record of 66 bytes (4 bytes before it)");
    else
      EXPECT_EQ(where, "");
    // The side picks the fault's rule: read-before-record, read-past-record.
    EXPECT_EQ(side, before ? Side::Before : Side::None);
    if (!before) {
      standin::Host::Get().store.Describe(r->data() + r->size() + 2, &side);
      EXPECT_EQ(side, Side::Past);
    }
    EXPECT_EQ(standin::Readable(r->data(), r->size()), true);
  }
}

}  // namespace

namespace {

std::uint32_t XP_HOSTCALL CollectKinds(std::uint32_t, void* entity, void* context, std::uint32_t) {
  static_cast<std::vector<int>*>(context)->push_back(host::entity::Kind::read(entity));
  return 0;
}

std::uint32_t XP_HOSTCALL EraseEveryOther(std::uint32_t, void* entity, void* context, std::uint32_t) {
  auto* seen = static_cast<int*>(context);
  if ((*seen)++ % 2 == 0) DLErase(entity);
  return 0;
}

TEST_F(HostContract, ErasedRecordsLeaveTheOthersInOrderInsideAndOutsideWalks) {
  // Kinds 1..9 tell the records apart. Erasing outside a walk drops erased entries only now and
  // then; every walk must still deliver exactly the live records, in order.
  std::vector<standin::Record*> records;
  for (std::uint8_t kind = 1; kind <= 9; ++kind) records.push_back(Add(standin::MakeGeometry(kind, {{0.0f, 0.0f}})));
  DLErase(records[0]->data());
  DLErase(records[4]->data());
  std::vector<int> kinds;
  DLScan(0, CollectKinds, 0, &kinds, 0);
  EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4, 6, 7, 8, 9}));
  int seen = 0;
  DLScan(0, EraseEveryOther, 0, &seen, 0);  // erases 2, 4, 7, 9 during the walk
  kinds.clear();
  DLScan(0, CollectKinds, 0, &kinds, 0);
  EXPECT_EQ(kinds, (std::vector<int>{3, 6, 8}));
  DLErase(records[5]->data());
  kinds.clear();
  DLScan(0, CollectKinds, 0, &kinds, 0);
  EXPECT_EQ(kinds, (std::vector<int>{3, 8}));
  EXPECT_EQ(Entities().size(), 2u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace

namespace {

std::uint32_t XP_HOSTCALL EraseSymbolsWriteNotes(std::uint32_t, void* entity, void*, std::uint32_t) {
  const std::uint8_t kind = host::entity::Kind::read(entity);
  if (kind == host::entity::kSymbol) DLErase(entity);
  if (kind == host::entity::kNote && std::memcmp(static_cast<char*>(entity) + 30, "Written", 8) == 0)
    static_cast<unsigned char*>(entity)[62] = 'Z';
  return 0;
}

std::uint32_t XP_HOSTCALL EraseWriteScale() {
  DLScan(0, EraseSymbolsWriteNotes, 0, nullptr, 0);
  _CTMI2();
  _CTMS2(2.0f, 2.0f);
  DLScan(0, [](std::uint32_t, void* entity, void*, std::uint32_t) -> std::uint32_t {
    if (host::entity::Kind::read(entity) == 3) _ETran(entity);
    return 0;
  }, 0, nullptr, 0);
  xp::AppendNote(0, "New", "n");
  CmdEnd();
  return 0;
}

TEST_F(HostContract, ChangesNameWhatTheCommandWroteErasedAndAppendedAtEveryDepth) {
  // A symbol with two records below it (erased with it), a note the XP writes, a group whose
  // sub-list only the host's _ETran reaches, and a note nobody touches.
  standin::Record* symbol = Add(standin::MakeSymbol());
  const host::ListHandle contents = SubListOf(symbol);
  Add(standin::MakeSymbolFlags(0x2000), contents);
  Add(standin::MakeGeometry(2, {{1.0f, 1.0f}}), contents);
  Add(standin::MakeNote("Written", "abc"));
  standin::Record* group = Add(standin::MakeGeometry(3, {{1.0f, 1.0f}}));
  Add(standin::MakeGeometry(2, {{1.0f, 1.0f}, {2.0f, 2.0f}}), SubListOf(group));
  Add(standin::MakeNote("Untouched", "xyz"));
  Run(EraseWriteScale);
  const auto changes = Named("changes");
  ASSERT_EQ(changes.size(), 1u);
  const nlohmann::json& c = changes[0];
  EXPECT_EQ(c["erased"], (nlohmann::json{{"kind 28", 1}, {"kind 4 tag a00b sub 97", 1}, {"kind 2", 1}})) << c.dump();
  EXPECT_EQ(c["appended"], (nlohmann::json{{"kind 129", 1}})) << c.dump();
  EXPECT_EQ(c["records"]["kind 129"], nlohmann::json::parse("[[62, 63]]")) << c.dump();
  // 1.0f is 00 00 80 3F, 2.0f 00 00 00 40 and 4.0f 00 00 80 40: doubling 1 changes the last two
  // bytes of each float, doubling 2 only the third.
  EXPECT_EQ(c["records"]["kind 3"], nlohmann::json::parse("[[30, 32], [34, 36]]")) << c.dump();
  EXPECT_EQ(c["records"]["kind 2"], nlohmann::json::parse("[[30, 32], [34, 36], [38, 39], [42, 43]]")) << c.dump();
  EXPECT_EQ(c["records"].size(), 3u) << c.dump();
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace
