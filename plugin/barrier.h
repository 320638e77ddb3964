// The one exception barrier. Every function that the host or Windows calls into the library is
// made here, from a body of the library's own, by one of the wrappers below, so that no exception
// unwinds into a host or system frame: the frames in between are not ours, and a C++ exception
// there ends the host's process.
//
//   Command<Body, StopText>     a handler of the command table (Step Body())
//   RequestDone<Body, Of>       the callback of a prompt of the command Of (Step Body())
//   WalkCallback<Body>          a DLScan callback (std::uint32_t Body(void* entity, void* context))
//   NotACommand<Body>           slot 0, the help text (void Body())
//   TextWindowCallback<Body>    the text window's callback (void Body())
//   DialogProcedure<Body, Of>   a dialog procedure (plugin/dialog_barrier.h)
//
// Each gives a value of a type that has no public constructor (CommandFn, RequestFn, WalkFn,
// TextWindowFn, DialogFn), and the command table, Request (plugin/requests.h), Walk, TextWindow
// and RunDialog take only those. The host functions that take a callback or end a command
// (CmdEnd, DLScan, _ReqData, _TextWin, and DialogBoxParamA) are hidden from the library's
// namespace: those helpers are their only callers. The entry point, which Windows finds by its
// name, runs its body through Contained.
//
// In a command the barrier shows what stopped it (mode 6) and ends the command with its one
// CmdEnd, through EndCommand, the one end of every command. In a walk callback it ends the walk
// (a non-zero result) and keeps the exception, which Walk raises again in the command once
// DLScan has returned.
#pragma once

#include <cstdint>
#include <exception>

#include "plugin/host_api.h"

namespace xp {

// How a step of a command ends: the command is over (the barrier calls its one CmdEnd), or it
// waits for the callback of the request it has just issued, which then ends it.
enum class Step { End, Waiting };

// What the barrier says when it stops a command: the library's message for the exception, or a
// text of the command's own that also says what became of the user's data. `!01` in either is
// the name the command table gives `handler`, or the library's name for a handler it does not
// hold.
struct Stopping {
  Stopping(host::CommandHandler h, const char* t = nullptr) : handler(h), text(t) {}
  // For the entry point, which runs under the loader lock and may not call the host to show
  // anything.
  static Stopping Silently() {
    Stopping s(host::CommandHandler{});
    s.silent = true;
    return s;
  }
  host::CommandHandler handler = nullptr;  // null: the library itself
  const char* text = nullptr;
  bool silent = false;
};

// Shows (mode 6) why the command stopped; called while the exception is being handled.
void ShowStopped(const Stopping& stopping) noexcept;

// Ends the running command with its one CmdEnd. A later call in the same run does nothing, so a
// step that has ended its command already (a dialog's "Close") is not ended again.
void EndCommand() noexcept;
// True from the start of a command's step until its command has ended.
bool CommandRunning() noexcept;

namespace barrier_detail {
struct Maker;
std::exception_ptr& WalkFailure();
void BeginStep() noexcept;
}  // namespace barrier_detail

// A function the host may call, as only the wrappers below make one.
template <typename Fn>
class HostCallable {
 public:
  constexpr Fn get() const { return fn_; }
  constexpr operator Fn() const { return fn_; }

 private:
  friend struct barrier_detail::Maker;
  constexpr explicit HostCallable(Fn fn) : fn_(fn) {}
  Fn fn_;
};

using WalkFn = HostCallable<host::ScanCallback>;
using RequestFn = HostCallable<host::RequestCallback>;
using TextWindowFn = HostCallable<host::TextWinCallback>;

// A handler of the command table, with the text that its command is stopped with (null: the
// library's own for the exception).
class CommandFn {
 public:
  constexpr host::CommandHandler get() const { return fn_; }
  constexpr operator host::CommandHandler() const { return fn_; }
  constexpr const char* stopText() const { return stopText_; }

 private:
  friend struct barrier_detail::Maker;
  constexpr CommandFn(host::CommandHandler fn, const char* stopText) : fn_(fn), stopText_(stopText) {}
  host::CommandHandler fn_;
  const char* stopText_;
};

// The body of any other function Windows or the host calls (the entry point): an exception is
// shown as `stopping` says and `fallback` is the result.
template <typename Result, typename Body>
Result Contained(const Stopping& stopping, Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (!stopping.silent) ShowStopped(stopping);
    return fallback;
  }
}

namespace barrier_detail {

struct Maker {
  template <typename Fn>
  static constexpr HostCallable<Fn> Make(Fn fn) {
    return HostCallable<Fn>(fn);
  }
  static constexpr CommandFn MakeCommand(host::CommandHandler fn, const char* stopText) { return {fn, stopText}; }
};

template <typename Body>
std::uint32_t RunStep(const Stopping& stopping, Body&& body) noexcept {
  BeginStep();
  Step step = Step::End;
  try {
    step = body();
  } catch (...) {
    ShowStopped(stopping);
    step = Step::End;
  }
  if (step == Step::End) EndCommand();
  return 0;
}

template <Step (*Body)(), const char* StopText>
std::uint32_t XP_HOSTCALL CommandThunk() noexcept {
  return RunStep(Stopping(&CommandThunk<Body, StopText>, StopText), Body);
}

// A prompt that did not complete ends its command at once, silently, in every callback alike.
template <Step (*Body)(), const CommandFn& Of>
std::uint32_t XP_HOSTCALL RequestThunk(std::uint32_t status, std::uint32_t, std::uint32_t) noexcept {
  return RunStep(Stopping(Of.get(), Of.stopText()), [status] { return status == 0 ? Body() : Step::End; });
}

template <std::uint32_t (*Body)(void* entity, void* context)>
std::uint32_t XP_HOSTCALL WalkThunk(std::uint32_t, void* entity, void* context, std::uint32_t) noexcept {
  std::exception_ptr& failure = WalkFailure();
  if (failure) return 1;  // a step before this one failed: the walk is being ended
  try {
    const std::uint32_t result = Body(entity, context);
    return failure ? 1 : result;
  } catch (...) {
    failure = std::current_exception();
    return 1;
  }
}

// Not a command: nothing to end.
template <void (*Body)()>
std::uint32_t XP_HOSTCALL NotACommandThunk() noexcept {
  return Contained(Stopping(&NotACommandThunk<Body>), 0u, [] {
    Body();
    return 0u;
  });
}

// Called by the host after the command has ended, so a stop is named as the library's.
template <void (*Body)()>
void XP_HOSTCALL TextWindowThunk() noexcept {
  Contained(Stopping(host::CommandHandler{}), 0, [] {
    Body();
    return 0;
  });
}

}  // namespace barrier_detail

template <Step (*Body)(), const char* StopText = nullptr>
inline constexpr CommandFn Command =
    barrier_detail::Maker::MakeCommand(&barrier_detail::CommandThunk<Body, StopText>, StopText);

template <Step (*Body)(), const CommandFn& Of>
inline constexpr RequestFn RequestDone =
    barrier_detail::Maker::Make<host::RequestCallback>(&barrier_detail::RequestThunk<Body, Of>);

template <std::uint32_t (*Body)(void* entity, void* context)>
inline constexpr WalkFn WalkCallback = barrier_detail::Maker::Make<host::ScanCallback>(&barrier_detail::WalkThunk<Body>);

template <void (*Body)()>
inline constexpr CommandFn NotACommand =
    barrier_detail::Maker::MakeCommand(&barrier_detail::NotACommandThunk<Body>, nullptr);

template <void (*Body)()>
inline constexpr TextWindowFn TextWindowCallback =
    barrier_detail::Maker::Make<host::TextWinCallback>(&barrier_detail::TextWindowThunk<Body>);

// DLScan of `list`; an exception that one of its callbacks (or one of a nested walk) stopped at
// is raised again here, after the host's walk has returned.
void Walk(host::ListHandle list, const WalkFn& callback, std::uint32_t flags, void* context);

// The record of a host text window. The host may read it, and call its callback, after _TextWin
// has returned, so it lives as long as the library.
class TextWindow {
 public:
  TextWindow(const char* title, const TextWindowFn& callback);
  void Open();
  const host::TextWinRecord& record() const { return record_; }

 private:
  host::TextWinRecord record_;
};

// The host functions that only the helpers above call, out of the library's reach: inside
// namespace xp each name is an object that cannot be called, so a direct call of one of them
// does not compile, whatever it is given (an object, unlike a function, also keeps the host's
// function from being found through the types of its arguments).
struct HostFunctionOnlyThroughTheBarrier {
  HostFunctionOnlyThroughTheBarrier() = delete;
};
extern const HostFunctionOnlyThroughTheBarrier CmdEnd;
extern const HostFunctionOnlyThroughTheBarrier DLScan;
extern const HostFunctionOnlyThroughTheBarrier _ReqData;
extern const HostFunctionOnlyThroughTheBarrier _TextWin;

}  // namespace xp
