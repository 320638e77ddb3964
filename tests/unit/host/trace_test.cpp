// The host-call trace itself: what each call event says about its arguments, and that a result
// joins its call without moving any event out of order.
#include <cstdlib>
#include <cstring>

#include "host/session/host_root.h"
#include "unit/host_fixture.h"

namespace {

std::uint32_t XP_HOSTCALL Visit(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, Visit, 0x800, nullptr, 0);
  return 0;
}

class Trace : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    standin::Host::Get().session.trace = true;
  }
  std::vector<nlohmann::json> Calls() const {
    std::vector<nlohmann::json> calls;
    for (const auto& e : events)
      if (e["event"] == "call") calls.push_back(e);
    return calls;
  }
};

// Records are named by their place in the drawing; erased ones keep theirs, and a record added
// later is counted after them.
TEST_F(Trace, NamesRecordsByTheirPlaceAtEveryDepth) {
  standin::Record* top = Add(standin::MakeSymbol());
  Add(standin::MakeGeometry(2, {{0, 0}}), SubListOf(top));
  standin::Record* second = Add(standin::MakeGeometry(2, {{0, 0}}), top->subList);
  Add(standin::MakeNote("Legend", ""));
  Run([]() -> std::uint32_t {
    DLScan(0, Visit, 0x800, nullptr, 0);
    CmdEnd();
    return 0;
  });
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 7u) << testing::PrintToString(calls);
  EXPECT_EQ(calls[0]["function"], "DLScan");
  EXPECT_EQ(calls[0]["flags"], 0x800);
  EXPECT_TRUE(calls[0]["context"].is_null()) << calls[0].dump();
  EXPECT_EQ(calls[1]["entity"], "entity 0");
  EXPECT_EQ(calls[1]["result"], top->subList);
  EXPECT_EQ(calls[2]["list"], top->subList);
  EXPECT_EQ(calls[3]["entity"], "entity 0.0");
  EXPECT_EQ(calls[4]["entity"], "entity 0.1");
  EXPECT_EQ(calls[4]["result"], 0);
  EXPECT_EQ(calls[5]["entity"], "entity 1");
  EXPECT_EQ(calls[6]["function"], "CmdEnd");
  // The callback is told by its place in the module that holds it, the same for both walks.
  EXPECT_EQ(calls[0]["callback"], calls[2]["callback"]);
  EXPECT_NE(calls[0]["callback"].get<std::string>().find("+0x"), std::string::npos);

  events.clear();
  Run([]() -> std::uint32_t {
    DLScan(0, [](std::uint32_t, void* entity, void*, std::uint32_t) -> std::uint32_t {
      if (host::entity::Kind::read(entity) == host::entity::kNote) DLErase(entity);
      return 0;
    }, 0, nullptr, 0);
    unsigned char* note = static_cast<unsigned char*>(std::malloc(63 + 5));
    std::memset(note, 0, 63);
    host::entity::Length::write(note, 63);
    host::entity::KindWord::write(note, host::entity::kNote);
    _GetCStuff(note);
    DLApnd(0, note);
    CmdEnd();
    return 0;
  });
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  const auto more = Calls();
  ASSERT_EQ(more.size(), 5u) << testing::PrintToString(more);
  EXPECT_EQ(more[1]["entity"], "entity 1");
  EXPECT_EQ(more[2]["entity"]["header"], "3f000000810000000000000000000000000000000000000000000000");
  EXPECT_EQ(more[3]["entity"]["allocation"], 68);
  EXPECT_EQ(more[3]["entity"]["length"], 63);
  EXPECT_EQ(more[2]["entity"]["address"], more[3]["entity"]["address"]);
  EXPECT_EQ(standin::Host::Get().store.Place(Entities().back()), "2") << "after the erased note";
  (void)second;
}

// A result belongs to its call even when the call says more: the notice of an unknown layer
// comes after the call that gave -1.
TEST_F(Trace, AResultJoinsItsCallAndNothingIsReordered) {
  Run([]() -> std::uint32_t {
    _GetLayerNr("NOWHERE");
    float x = 2.5f;
    _CTMS2(x, -x);
    CmdEnd();
    return 0;
  });
  std::vector<std::string> order;
  for (const auto& e : events) {
    std::string what = e["event"].get<std::string>();
    if (e.contains("function")) what.append(" ").append(e["function"].get<std::string>());
    order.push_back(what);
  }
  ASSERT_GE(order.size(), 5u) << testing::PrintToString(order);
  EXPECT_EQ(order[0], "call _GetLayerNr");
  EXPECT_EQ(order[1], "notice");
  EXPECT_EQ(order[2], "call _CTMS2");
  EXPECT_EQ(order[3], "call CmdEnd");
  EXPECT_EQ(order[4], "cmdend");
  EXPECT_EQ(events[0]["name"], "NOWHERE");
  EXPECT_EQ(events[0]["result"], -1);
  EXPECT_EQ(events[2]["x"], 2.5);
  EXPECT_EQ(events[2]["y"], -2.5);
}

// Without --trace the host says nothing of its calls.
TEST_F(Trace, IsSilentWhenOff) {
  standin::Host::Get().session.trace = false;
  Run([]() -> std::uint32_t {
    _CTMI2();
    CmdEnd();
    return 0;
  });
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
