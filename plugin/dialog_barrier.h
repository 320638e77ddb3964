// The barrier for the library's dialogs (plugin/barrier.h): a dialog procedure is made by
// DialogProcedure from a body of the library's own, and RunDialog, the one way the library shows
// a dialog, takes only what it makes.
#pragma once

#include <windows.h>

#include "plugin/barrier.h"
#include "plugin/commands.h"

namespace xp {

using DialogFn = HostCallable<DLGPROC>;

namespace barrier_detail {

// A stop closes the dialog and ends its command, as the dialog's own way out would have done.
template <INT_PTR (*Body)(HWND, UINT, WPARAM, LPARAM), const CommandFn& Of>
INT_PTR CALLBACK DialogThunk(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    return Body(dialog, message, wParam, lParam);
  } catch (...) {
    ShowStopped(Stopping(Of.get(), Of.stopText()));
  }
  EndDialog(dialog, 0);
  EndCommand();
  return TRUE;
}

}  // namespace barrier_detail

template <INT_PTR (*Body)(HWND, UINT, WPARAM, LPARAM), const CommandFn& Of>
inline constexpr DialogFn DialogProcedure =
    barrier_detail::Maker::Make<DLGPROC>(&barrier_detail::DialogThunk<Body, Of>);

// The library's modal dialog `resource`, owned by the window the host keeps in the registration
// record (none when it is 0); DialogBoxParamA's result.
inline INT_PTR RunDialog(int resource, const DialogFn& procedure) {
  const host::PluginRegistration& r = Registration();
  const auto instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(r.moduleHandle.get()));
  const auto owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(r.ownerWindow.get()));
  return ::DialogBoxParamA(instance, MAKEINTRESOURCEA(resource), owner, procedure.get(), 0);
}

extern const HostFunctionOnlyThroughTheBarrier DialogBoxParamA;

}  // namespace xp
