// Resource and control ids shared by the resource script and the module manager's code.
#pragma once

#define IDD_MODULE_MANAGER 103

#define IDC_MM_CLOSE 8
#define IDC_MM_LIST 1003
#define IDC_MM_UNINSTALL 1005
#define IDC_MM_VERSION 1006
#define IDC_MM_NAME 1007
#define IDC_MM_DESCRIPTION 1008
#define IDC_MM_CHECK_UPDATE 1009
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
