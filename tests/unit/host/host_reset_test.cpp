// One Reset() of the host root brings the session, the drawings and every part back to how a
// fresh run finds them: what a test before set (options, host commands, undo marks, the
// transformation) is not left to the next.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "host/api/transform.h"
#include "host/api/undo.h"
#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"
#include "unit/host_fixture.h"

namespace {

class HostResetTest : public HostTest {
 protected:
  static void Apply(const std::string& option) {
    for (const standin::HostOption& o : standin::HostOptions())
      if (o.name == option) o.apply("");
  }
  static void RunHostCommand(const std::string& name, const std::string& arguments) {
    for (const standin::HostCommand& c : standin::HostCommands())
      if (c.name == name) c.run(arguments);
  }
};

std::array<unsigned char, host::entity::kHeaderSize> gHeader;

std::uint32_t XP_HOSTCALL FillHeaderThenEnd() {
  gHeader.fill(0xEE);
  _GetCStuff(gHeader.data());
  CmdEnd();
  return 0;
}

TEST_F(HostResetTest, LeavesNothingOfTheRunBeforeToTheNext) {
  Apply("--no-byte-check");
  Apply("--trace");
  RunHostCommand("SETTINGS", "5 7");
  standin::UndoHistory::Get().Mark(drawing);
  standin::Transformations::Get().ctm.a = 2;
  Run(FillHeaderThenEnd);
  ASSERT_EQ(Named("changes").size(), 0u);
  ASSERT_GT(Named("call").size(), 0u);
  ASSERT_EQ(host::entity::Layer::read(gHeader.data()), 5);

  const host::ListHandle before = drawing;
  SetUp();  // the next test's start: Host::Reset()
  Run(FillHeaderThenEnd);
  EXPECT_EQ(Named("changes").size(), 1u) << "the byte check is on again";
  EXPECT_EQ(Named("call").size(), 0u) << "the trace is off again";
  EXPECT_EQ(host::entity::Layer::read(gHeader.data()), 0) << "SETTINGS is back to layer 0";
  EXPECT_EQ(host::entity::FillStyle::read(gHeader.data()), 0);
  EXPECT_EQ(standin::UndoHistory::Get().Marks(before), 0u);
  EXPECT_EQ(standin::Transformations::Get().ctm.a, 1);
}

// The guard-page counts count live records, not a run: a Reset lowers them by the records it
// frees, and a record that outlives it is still counted (and uncounted when it goes).
TEST_F(HostResetTest, GuardPageCountsFollowTheRecordsAReset) {
  const auto live = [] {
    const standin::GuardCounts& c = standin::GuardPageCounts();
    return c.guarded + c.packedForRoom + c.packed;
  };
  const std::size_t fresh = live();
  Add(standin::MakeNote("a", "a"));
  Add(standin::MakeNote("b", "b"));
  const standin::Bytes note = standin::MakeNote("kept", "kept");
  auto kept = std::make_unique<standin::HostMemory>(note.data(), note.size(), true);
  ASSERT_EQ(live(), fresh + 3);

  standin::Host::Get().Reset();
  EXPECT_EQ(live(), 1u) << "the drawings' records are freed, the one kept outside them still counted";
  kept.reset();
  EXPECT_EQ(live(), 0u);
}

}  // namespace
