// MODULEMANAGER and MM: a modal dialog listing the installed modules. "Close" is the only way out
// and ends the command through the barrier's one end; the cancel command of Escape and the close
// box is left to the default handling, which keeps the dialog open.
#include "module_manager/module_manager.h"

#include <cstdint>

#include "module_manager/installed_modules.h"
#include "plugin/commands.h"
#include "plugin/dialog_barrier.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "resources/resource_ids.h"

namespace xp {
namespace {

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

INT_PTR ModuleManagerMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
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
}

Step ModuleManagerStep() {
  const INT_PTR result = RunDialog(IDD_MODULE_MANAGER, ModuleManagerDialogProc);
  // A dialog that could not be created (no display, no template) would leave the command
  // running for ever: say so and end it. A dialog that was ended other than through "Close"
  // (torn down by the host) has its command ended here too, without a message. The command
  // ends once whichever way the dialog closed: "Close" ends it already, and EndCommand knows.
  if (result == -1 && CommandRunning()) ShowError(text::kModuleManagerNoDialog);
  return Step::End;
}

}  // namespace xp
