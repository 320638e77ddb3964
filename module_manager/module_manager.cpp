// MODULEMANAGER and MM: a modal dialog listing the installed modules. "Close" is the only way out
// and the one place where the command ends; the cancel command of Escape and the close box is
// left to the default handling, which keeps the dialog open.
#include "module_manager/module_manager.h"

#include <cstdint>

#include "module_manager/installed_modules.h"
#include "plugin/barrier.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "resources/resource_ids.h"

namespace xp {
namespace {

// Set once the running command has called CmdEnd, so that it is called exactly once per run
// whatever messages the dialog still receives after EndDialog, and so that the handler can end
// a command whose dialog never opened.
bool gCommandEnded = false;

void EndCommand() {
  if (gCommandEnded) return;
  gCommandEnded = true;
  CmdEnd();
}

void FillList(HWND dialog) {
  LoadInstalledModules();
  const HWND list = GetDlgItem(dialog, IDC_MM_LIST);
  const std::vector<ModuleInfo>& modules = InstalledModules();
  for (std::size_t i = 0; i < modules.size(); ++i) {
    // The list box sorts its entries, so each carries the index of its record.
    const LRESULT entry = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(modules[i].name));
    if (entry < 0) continue;  // LB_ERR or LB_ERRSPACE: the entry was not added
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(i));
  }
}

void ShowSelected(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_MM_LIST);
  const LRESULT entry = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (entry < 0) return;
  const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(entry), 0);
  const std::vector<ModuleInfo>& modules = InstalledModules();
  if (data < 0 || static_cast<std::size_t>(data) >= modules.size()) return;
  const ModuleInfo& m = modules[static_cast<std::size_t>(data)];
  SetDlgItemTextA(dialog, IDC_MM_NAME, m.name);
  SetDlgItemInt(dialog, IDC_MM_VERSION, static_cast<UINT>(m.version), TRUE);
  SetDlgItemTextA(dialog, IDC_MM_DESCRIPTION, m.description);
  EnableWindow(GetDlgItem(dialog, IDC_MM_CHECK_UPDATE), m.updatecheckurl[0] != '\0');
}

}  // namespace

INT_PTR CALLBACK ModuleManagerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  constexpr INT_PTR kStopped = -1;
  const INT_PTR result = Contained(ModuleManager, kStopped, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        FillList(dialog);
        return TRUE;  // the focus goes to the first tab stop, "Close"
      case WM_COMMAND:
        if (LOWORD(wParam) == IDC_MM_CLOSE) {
          EndDialog(dialog, IDC_MM_CLOSE);
          EndCommand();
          return TRUE;
        }
        if (LOWORD(wParam) == IDC_MM_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
          ShowSelected(dialog);
          return TRUE;
        }
        return FALSE;  // "Uninstall", "Check for Update" and IDCANCEL do nothing
      default:
        return FALSE;
    }
  });
  if (result != kStopped) return result;
  // The barrier has said what stopped the dialog; it closes, and the command ends, as "Close"
  // would have done.
  EndDialog(dialog, IDC_MM_CLOSE);
  EndCommand();
  return TRUE;
}

std::uint32_t XP_HOSTCALL ModuleManager() {
  gCommandEnded = false;
  Contained(ModuleManager, 0, [] {
    const host::PluginRegistration& r = Registration();
    const auto instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(r.moduleHandle.get()));
    const auto owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(r.ownerWindow.get()));
    const INT_PTR result =
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MODULE_MANAGER), owner, ModuleManagerDialogProc, 0);
    // A dialog that could not be created (no display, no template) would leave the command
    // running for ever: say so and end it. A dialog that was ended other than through "Close"
    // (torn down by the host) has its command ended here too, without a message.
    if (result == -1 && !gCommandEnded) ShowError(text::kModuleManagerNoDialog);
    return 0;
  });
  // Exactly once per run, whichever way the dialog closed: EndCommand knows whether the dialog
  // procedure has ended the command already.
  EndCommand();
  return 0;
}

}  // namespace xp
