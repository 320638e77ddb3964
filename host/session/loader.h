#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace standin {

class Session;

// Loads an XP as the real host does, checks what it registers and what it imports.
HMODULE LoadXp(Session& s, const std::string& path);
void UnloadXp(Session& s, HMODULE module);

// True while the XP gets the thread attach and detach notifications of the host's thread.
bool InThreadNotifications();
// Which of them, in words ("a thread attach (DLL_THREAD_ATTACH ...)"); null outside them.
const char* ThreadNotification();

// The names a PE image imports from fcw32.exe, and the names this executable exports.
std::vector<std::string> HostImports(HMODULE module);
std::vector<std::string> OwnExports();

}  // namespace standin
