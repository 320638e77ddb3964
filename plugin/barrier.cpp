#include "plugin/barrier.h"

#include <new>
#include <utility>

#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"

namespace xp {

namespace barrier_detail {
std::exception_ptr& WalkFailure() {
  static std::exception_ptr failure;  // one walk at a time, on the host's thread
  return failure;
}
}  // namespace barrier_detail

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
  if (!stopping.handler && stopping.text)
    ShowError(text);
  else
    FormSt(host::kFormError, text, TextValue(name ? name : text::kLibraryName));
}

void Walk(host::ListHandle list, host::ScanCallback callback, std::uint32_t flags, void* context) {
  DLScan(list, callback, flags, context, 0);
  if (std::exception_ptr failure = std::exchange(barrier_detail::WalkFailure(), nullptr))
    std::rethrow_exception(failure);
}

}  // namespace xp
