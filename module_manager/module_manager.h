// The module manager dialog: the MODULEMANAGER / MM handler and its dialog procedure.
#pragma once

#include <windows.h>

#include "plugin/commands.h"
#include "plugin/dialog_barrier.h"

namespace xp {

INT_PTR ModuleManagerMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
inline constexpr DialogFn ModuleManagerDialogProc = DialogProcedure<ModuleManagerMessage, ModuleManager>;

}  // namespace xp
