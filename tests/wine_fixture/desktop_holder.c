/* Holds Wine's desktop open for one CTest run. Wine's desktop process ends when no program uses
 * it, and the next program that needs it starts it again, with that program's output handles:
 * CTest then waits for the desktop to end before it takes a test as finished. Started by the run's
 * fixture with its output going nowhere, this program makes the desktop (which inherits that
 * nowhere) and keeps it in use until the fixture ends the wineserver. argv[1]: a file it creates
 * once the desktop is there. */
#include <windows.h>

int main(int argc, char** argv) {
  /* A window of this program's own, never shown, keeps it a user of the desktop. */
  HWND window = CreateWindowExA(0, "STATIC", "desktop holder", 0, 0, 0, 1, 1, NULL, NULL, GetModuleHandleA(NULL), NULL);
  if (!window || !GetDesktopWindow()) return 1;
  if (argc > 1) {
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 2;
    CloseHandle(ready);
  }
  for (;;) {
    MSG m;
    if (GetMessageA(&m, NULL, 0, 0) <= 0) return 0;
    DispatchMessageA(&m);
  }
}
