#include "plugin/barrier.h"

#include <bit>
#include <new>
#include <utility>

#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"

namespace xp {

namespace {
bool gCommandRunning = false;  // one command at a time, on the host's thread
}  // namespace

namespace barrier_detail {
std::exception_ptr& WalkFailure() {
  static std::exception_ptr failure;  // one walk at a time, on the host's thread
  return failure;
}

void BeginStep() noexcept {
  WalkFailure() = nullptr;
  gCommandRunning = true;
}
}  // namespace barrier_detail

void EndCommand() noexcept {
  if (!gCommandRunning) return;
  gCommandRunning = false;
  ::CmdEnd();
}

bool CommandRunning() noexcept { return gCommandRunning; }

void ShowStopped(const Stopping& stopping) noexcept {
  const char* text = stopping.text;
  if (!text) {
    text = text::kStoppedAtError;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      text = text::kStoppedOutOfMemory;
    } catch (...) {
    }
  }
  // A handler that is not in the command table (slot 0, or none) is named as the library.
  const char* name = stopping.handler ? CommandName(stopping.handler) : nullptr;
  FormSt(host::kFormError, text, TextValue(name ? name : text::kLibraryName));
}

void Walk(host::ListHandle list, const WalkFn& callback, std::uint32_t flags, void* context) {
  ::DLScan(list, callback.get(), flags, context, 0);
  if (std::exception_ptr failure = std::exchange(barrier_detail::WalkFailure(), nullptr))
    std::rethrow_exception(failure);
}

TextWindow::TextWindow(const char* title, const TextWindowFn& callback) : record_{} {
  record_.size.set(sizeof record_);
  record_.title.set(title);
  record_.callback.set(callback.get());
  for (const host::TextWinWord& w : host::kTextWinWords) (record_.*w.field).set(w.value);
  for (const host::TextWinFloat& f : host::kTextWinFloats) (record_.*f.field).set(std::bit_cast<float>(f.bits));
}

void TextWindow::Open() { ::_TextWin(&record_); }

}  // namespace xp
