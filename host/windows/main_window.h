// host/windows: the main window, the XP's dialogs driven by the script, the folder browser.
//
// The stand-in's main window, the owner of the XP's dialogs.
#pragma once

#include <windows.h>

namespace standin {

// The host's main window, or null when there is none (no display, or --no-window). It is the
// owner the host hands XPs in word +48 of their registration record.
HWND MainWindow();

}  // namespace standin
