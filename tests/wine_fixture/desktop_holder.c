/* Holds Wine's desktop open for one CTest run. Wine's desktop process ends when no program uses
 * it, and the next program that needs it starts it again, with that program's output handles:
 * CTest then waits for the desktop to end before it takes a test as finished. Started by the run's
 * fixture with its output going nowhere, this program makes the desktop (which inherits that
 * nowhere) and keeps it in use until the fixture ends the wineserver. argv[1]: a file it creates
 * once the desktop is there. */
#include <windows.h>

int main(int argc, char** argv) {
  /* The desktop's window makes this program a user of the desktop; a window of its own, never
   * shown, keeps it one (there is none without a display, and the desktop is then held all the
   * same). */
  if (!GetDesktopWindow()) return 1;
  CreateWindowExA(0, "STATIC", "desktop holder", 0, 0, 0, 1, 1, NULL, NULL, GetModuleHandleA(NULL), NULL);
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
