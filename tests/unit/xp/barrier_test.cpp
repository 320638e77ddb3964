// The exception barrier by construction: what the host may call is made only by the barrier's
// wrappers, and the host functions that end a command or take a callback are out of the
// library's reach (checked at compile time); and for each kind of callback, an exception thrown
// inside it becomes one error message and the command ends with one CmdEnd.
#include <windows.h>

#include <new>
#include <stdexcept>
#include <type_traits>

#include "host/session/host_root.h"
#include "plugin/barrier.h"
#include "plugin/commands.h"
#include "plugin/dialog_barrier.h"
#include "plugin/requests.h"
#include "unit/host_fixture.h"

// ---------------------------------------------------------------------------------------------
// Compile time. A raw function cannot stand in the command table, a prompt record, a walk, the
// text window or a dialog: only the wrapper makes the type each takes.

static_assert(!std::is_constructible_v<xp::CommandFn, host::CommandHandler>);
static_assert(!std::is_constructible_v<xp::CommandFn, host::CommandHandler, const char*>);
static_assert(!std::is_constructible_v<xp::WalkFn, host::ScanCallback>);
static_assert(!std::is_constructible_v<xp::RequestFn, host::RequestCallback>);
static_assert(!std::is_constructible_v<xp::TextWindowFn, host::TextWinCallback>);
static_assert(!std::is_constructible_v<xp::DialogFn, DLGPROC>);
static_assert(!std::is_constructible_v<xp::Request, std::uint32_t, std::uint32_t, void*, const char* const*,
                                       host::RequestCallback>);
static_assert(!std::is_constructible_v<xp::TextWindow, const char*, host::TextWinCallback>);
static_assert(!std::is_invocable_v<decltype(&xp::Walk), host::ListHandle, host::ScanCallback, std::uint32_t, void*>);
static_assert(!std::is_invocable_v<decltype(&xp::RunDialog), int, DLGPROC>);

// Inside namespace xp, as the library's code is, a direct call of these host functions does not
// compile, whatever it is given; outside it (the stand-in, these tests) they stay as they are.
namespace xp::barrier_check {
template <typename... A>
concept CallsCmdEnd = requires(A... a) { CmdEnd(a...); };
template <typename... A>
concept CallsDLScan = requires(A... a) { DLScan(a...); };
template <typename... A>
concept CallsReqData = requires(A... a) { _ReqData(a...); };
template <typename... A>
concept CallsTextWin = requires(A... a) { _TextWin(a...); };
template <typename... A>
concept CallsDialogBox = requires(A... a) { DialogBoxParamA(a...); };

static_assert(!CallsCmdEnd<>);
static_assert(!CallsDLScan<host::ListHandle, host::ScanCallback, std::uint32_t, void*, std::uint32_t>);
static_assert(!CallsDLScan<host::ListHandle, WalkFn, std::uint32_t, void*, std::uint32_t>);
static_assert(!CallsReqData<host::RequestRecord*>);
static_assert(!CallsTextWin<host::TextWinRecord*>);
static_assert(!CallsDialogBox<HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM>);
}  // namespace xp::barrier_check

template <typename... A>
concept CallsCmdEndOutside = requires(A... a) { CmdEnd(a...); };
static_assert(CallsCmdEndOutside<>);

namespace {

// ---------------------------------------------------------------------------------------------
// Run time: one body per kind of callback, each throwing what the test sets.

enum class Throw { Nothing, Error, NoMemory };
Throw gThrow = Throw::Nothing;
int gWalkSteps = 0;

void MaybeThrow() {
  if (gThrow == Throw::Error) throw std::runtime_error("a fault");
  if (gThrow == Throw::NoMemory) throw std::bad_alloc();
}

constexpr char kStopped[] = "XPTools\nThe command was stopped by an unexpected error.";
constexpr char kNoMemory[] = "XPTools\nThe command was stopped: there was not enough memory to finish it.";

// A command of its own.
xp::Step ThrowingStep() {
  MaybeThrow();
  return xp::Step::End;
}
constexpr xp::CommandFn ThrowingCommand = xp::Command<ThrowingStep>;

// A command stopped with a text of its own.
constexpr char kOwnStop[] = "!01\nStopped; the drawing was not changed.";
constexpr xp::CommandFn OwnStopCommand = xp::Command<ThrowingStep, kOwnStop>;

// A prompted command whose callback throws.
extern const xp::CommandFn PromptedCommand;
xp::Step Answered() {
  MaybeThrow();
  return xp::Step::End;
}
char gAnswer[host::kNameBuffer];
const char* const kPrompt[] = {"Variable: "};
xp::Request gRequest(host::kRequestText, host::kRequestFlagName, gAnswer, kPrompt,
                     xp::RequestDone<Answered, PromptedCommand>);
xp::Step Ask() { return gRequest.Ask(); }
constexpr xp::CommandFn PromptedCommand = xp::Command<Ask>;

// A command whose walk callback throws at the first entity.
std::uint32_t WalkBody(void*, void*) {
  ++gWalkSteps;
  MaybeThrow();
  return 0;
}
constexpr xp::WalkFn ThrowingWalk = xp::WalkCallback<WalkBody>;
xp::Step WalkingStep() {
  xp::Walk(0, ThrowingWalk, host::kScanList, nullptr);
  return xp::Step::End;
}
constexpr xp::CommandFn WalkingCommand = xp::Command<WalkingStep>;

// A command whose dialog procedure throws; the procedure is called as Windows would call it.
extern const xp::CommandFn DialogCommand;
INT_PTR DialogBody(HWND, UINT, WPARAM, LPARAM) {
  MaybeThrow();
  return FALSE;
}
constexpr xp::DialogFn ThrowingDialog = xp::DialogProcedure<DialogBody, DialogCommand>;
xp::Step DialogStep() {
  ThrowingDialog.get()(nullptr, WM_INITDIALOG, 0, 0);
  return xp::Step::End;
}
constexpr xp::CommandFn DialogCommand = xp::Command<DialogStep>;

// Slot 0 and the text window's callback: no command to end.
void NotACommandBody() { MaybeThrow(); }
constexpr xp::CommandFn ThrowingSlot0 = xp::NotACommand<NotACommandBody>;
constexpr xp::TextWindowFn ThrowingWindowCallback = xp::TextWindowCallback<NotACommandBody>;

class Barrier : public HostTest {
 protected:
  void TearDown() override {
    gThrow = Throw::Nothing;
    HostTest::TearDown();
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& e : Named("message"))
      if (e["mode"] == "error") out.push_back(e["text"]);
    return out;
  }
  int CmdEnds() const { return static_cast<int>(Named("cmdend").size()); }
};

TEST_F(Barrier, AnExceptionInAnyStepOfACommandIsOneMessageAndOneCmdEnd) {
  struct Case {
    const char* name;
    host::CommandHandler handler;
    bool insideRequest;
  };
  const Case cases[] = {
      {"command handler", ThrowingCommand, false},
      {"request callback, called after the handler", PromptedCommand, false},
      {"request callback, called inside _ReqData", PromptedCommand, true},
      {"walk callback", WalkingCommand, false},
      {"dialog procedure", DialogCommand, false},
  };
  Add(standin::MakeNote("A", "a"));
  Add(standin::MakeNote("B", "b"));
  for (const Case& c : cases) {
    for (const Throw t : {Throw::Error, Throw::NoMemory, Throw::Nothing}) {
      SCOPED_TRACE(std::string(c.name) + (t == Throw::Error ? ", error" : t == Throw::NoMemory ? ", no memory" : ", none"));
      events.clear();
      gThrow = t;
      gWalkSteps = 0;
      standin::Host::Get().session.callbackInsideRequest = c.insideRequest;
      Run(c.handler, {std::string("name")});
      const std::vector<std::string> expected =
          t == Throw::Error ? std::vector<std::string>{kStopped}
                            : t == Throw::NoMemory ? std::vector<std::string>{kNoMemory} : std::vector<std::string>{};
      EXPECT_EQ(Errors(), expected);
      EXPECT_EQ(CmdEnds(), 1);  // and, the host checks, its last host call
      if (c.handler == WalkingCommand.get()) {
        EXPECT_EQ(gWalkSteps, t == Throw::Nothing ? 2 : 1) << "the walk ends at the fault";
      }
    }
  }
  standin::Host::Get().session.callbackInsideRequest = false;
}

TEST_F(Barrier, ACancelledPromptEndsItsCommandWithoutCallingTheBody) {
  gThrow = Throw::Error;  // the body would say so, were it called
  Run(PromptedCommand, {std::nullopt});
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(CmdEnds(), 1);
}

TEST_F(Barrier, AStopNamesTheCommandFromTheTableAndUsesItsOwnText) {
  gThrow = Throw::Error;
  Run(OwnStopCommand);
  EXPECT_EQ(Errors(), std::vector<std::string>{"XPTools\nStopped; the drawing was not changed."});
  EXPECT_EQ(CmdEnds(), 1);
  // The table's commands are named by their first name; MM shares MODULEMANAGER's handler.
  EXPECT_STREQ(xp::CommandName(xp::CastleFolderNotes), "MCN");
  EXPECT_STREQ(xp::CommandName(xp::ModuleManager), "MODULEMANAGER");
  EXPECT_EQ(xp::CommandName(ThrowingCommand), nullptr);
  EXPECT_STREQ(xp::CastleFolderNotes.stopText(), xp::text::kFolderBatchStopped);
}

TEST_F(Barrier, OutsideACommandAnExceptionIsOneMessageAndNoCmdEnd) {
  for (const Throw t : {Throw::Error, Throw::Nothing}) {
    events.clear();
    gThrow = t;
    ThrowingSlot0.get()();
    ThrowingWindowCallback.get()();
    EXPECT_EQ(Errors().size(), t == Throw::Error ? 2u : 0u);
    for (const std::string& e : Errors()) EXPECT_EQ(e, kStopped);
    EXPECT_EQ(CmdEnds(), 0);
  }
}

}  // namespace
