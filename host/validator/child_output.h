// Reading a child process's output through a pipe, header only so that tests use it too.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

namespace standin {

// Reads what the child writes until it has exited and the pipe holds nothing more; false when
// it is still running after `timeoutMs`. It never waits for the end of the pipe: a Wine helper
// process that starts meanwhile can inherit the write end and hold it open for as long as the
// wineserver lives.
inline bool CollectChildOutput(HANDLE process, HANDLE readEnd, DWORD timeoutMs, std::string& out) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  char buffer[8192];
  auto drain = [&] {
    bool any = false;
    DWORD available = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD got = 0;
      if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
      out.append(buffer, got);
      any = true;
    }
    return any;
  };
  for (;;) {
    const bool any = drain();
    if (WaitForSingleObject(process, any ? 0 : 10) == WAIT_OBJECT_0) {
      // What is left in the pipe, until it says it is empty or broken.
      for (;;) {
        DWORD available = 0;
        if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
          if (available == 0 || !drain()) break;
          continue;
        }
        if (GetLastError() == ERROR_BROKEN_PIPE) {
          // No writer is left, so a read cannot block: it gives what the pipe still holds (Wine
          // may call the pipe broken before it is empty) and then fails.
          DWORD got = 0;
          while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
        }
        break;
      }
      return true;
    }
    if (timeoutMs != INFINITE && GetTickCount64() >= deadline) return false;
  }
}

}  // namespace standin
