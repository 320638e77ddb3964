// The module manager dialog: the MODULEMANAGER / MM handler and its dialog procedure.
#pragma once

#include <windows.h>

namespace xp {

INT_PTR CALLBACK ModuleManagerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace xp
