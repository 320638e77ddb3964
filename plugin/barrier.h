// The one exception barrier. Every function that the host or Windows calls into the library (the
// entry point, command handlers, request callbacks, walk callbacks, the text-window callback, the
// dialog procedure) runs its body through it, so that no exception unwinds into a host or system
// frame: the frames in between are not ours, and a C++ exception there ends the host's process.
//
// In a command the barrier shows what stopped it (mode 6) and ends the command with its one
// CmdEnd. In a walk callback it ends the walk (a non-zero result) and keeps the exception, which
// Walk raises again in the command once DLScan has returned.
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
// the name the command table gives `handler`.
struct Stopping {
  Stopping(host::CommandHandler h, const char* t = nullptr) : handler(h), text(t) {}
  explicit Stopping(const char* t) : text(t) {}
  // For the entry point, which runs under the loader lock and may not call the host to show
  // anything.
  static Stopping Silently() {
    Stopping s(static_cast<const char*>(nullptr));
    s.silent = true;
    return s;
  }
  host::CommandHandler handler = nullptr;  // null: the library itself
  const char* text = nullptr;
  bool silent = false;
};

// Shows (mode 6) why the command stopped; called while the exception is being handled.
void ShowStopped(const Stopping& stopping) noexcept;

namespace barrier_detail {
std::exception_ptr& WalkFailure();
}  // namespace barrier_detail

// The body of a command handler, or of a request callback, of the command `stopping` names.
template <typename Body>
std::uint32_t CommandStep(const Stopping& stopping, Body&& body) noexcept {
  barrier_detail::WalkFailure() = nullptr;
  Step step = Step::End;
  try {
    step = body();
  } catch (...) {
    ShowStopped(stopping);
    step = Step::End;
  }
  if (step == Step::End) CmdEnd();
  return 0;
}

// The body of a DLScan callback; its result steers the walk as the callback's would.
template <typename Body>
std::uint32_t WalkStep(Body&& body) noexcept {
  std::exception_ptr& failure = barrier_detail::WalkFailure();
  if (failure) return 1;  // a step before this one failed: the walk is being ended
  try {
    const std::uint32_t result = body();
    return failure ? 1 : result;
  } catch (...) {
    failure = std::current_exception();
    return 1;
  }
}

// DLScan of `list`; an exception that one of its callbacks (or one of a nested walk) stopped at
// is raised again here, after the host's walk has returned.
void Walk(host::ListHandle list, host::ScanCallback callback, std::uint32_t flags, void* context);

// The body of any other function Windows or the host calls (the dialog procedure, the text
// window's callback, the entry point): an exception is shown as `stopping` says and `fallback`
// is the result.
template <typename Result, typename Body>
Result Contained(const Stopping& stopping, Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (!stopping.silent) ShowStopped(stopping);
    return fallback;
  }
}

}  // namespace xp
