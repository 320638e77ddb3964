/* A DLL that imports from XPMissingHelper.dll, which does not exist: loading it must fail with
   the missing DLL named. */
#include <windows.h>

int HelperCall(void);

__declspec(dllexport) int CallHelper(void) { return HelperCall(); }
