// Files under Wine that the Windows API cannot reach: the Linux path of a Windows path, Linux
// programs started from inside Wine, and Linux symbolic links (Wine's CreateSymbolicLinkA
// reports success and makes nothing). Header only, so tests use it without the host's code.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace standin::wine {

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Where `path` really lies, links resolved (the file system's final path of an open handle,
// without the "\\?\" prefix); empty when it cannot be opened.
inline std::string FinalPath(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out(32768, '\0');
  const DWORD n = GetFinalPathNameByHandleA(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= out.size()) return {};
  out.resize(n);
  if (out.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + out.substr(8);
  if (out.rfind("\\\\?\\", 0) == 0) return out.substr(4);
  return out;
}

// Through Wine's own mapping; empty outside Wine.
inline std::string UnixPath(const std::string& windowsPath) {
  using Fn = char*(CDECL*)(const wchar_t*);
  static const auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return {};
  const std::wstring wide(windowsPath.begin(), windowsPath.end());
  char* unix = fn(wide.c_str());
  if (!unix) return {};
  std::string out = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// Closes the handles CreateProcess gave in `pi`, and only those. Wine starts a Linux program
// without a process or thread handle and leaves PROCESS_INFORMATION holding whatever lay in its
// own stack frame; since Wine ignores a handle's two low bits, closing such a value can close one
// of this process's own handles (standard output, a pipe, a file another thread has open). A
// handle counts as given only when it names the process or thread the call reported.
inline void CloseGivenHandles(const PROCESS_INFORMATION& pi) {
  if (!pi.hProcess || !pi.dwProcessId || GetProcessId(pi.hProcess) != pi.dwProcessId) return;
  if (pi.hThread && pi.dwThreadId && GetThreadId(pi.hThread) == pi.dwThreadId) CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Runs a Linux program (Wine starts Linux executables itself) and waits, at most twenty seconds
// (a loaded machine is slow to start one), for `done`: Wine gives no handle to wait on.
// `creating` serialises process creation with a caller's own.
inline bool RunUnix(const std::string& commandLine, const std::function<bool()>& done, std::mutex* creating = nullptr) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = commandLine;
  {
    std::unique_lock<std::mutex> lock;
    if (creating) lock = std::unique_lock<std::mutex>(*creating);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  }
  CloseGivenHandles(pi);
  for (int i = 0; i < 2000 && !done(); ++i) Sleep(10);
  return done();
}

// A Linux symbolic link at `at` to `target`, both Windows paths.
inline bool MakeLink(const std::string& at, const std::string& target, std::mutex* creating = nullptr) {
  const std::string from = UnixPath(target);
  const std::size_t slash = at.find_last_of('\\');
  const std::string parent = slash == std::string::npos ? std::string() : UnixPath(at.substr(0, slash));
  if (from.empty() || parent.empty()) return false;
  return RunUnix("/bin/ln -s \"" + from + "\" \"" + parent + "/" + at.substr(slash + 1) + "\"",
                 [&] { return Exists(at); }, creating);
}

// Linux symbolic links, each `at` (a Windows path) to its `target`, made by one Linux shell:
// under Wine every process started costs. False unless every link is there afterwards.
inline bool MakeLinks(const std::vector<std::pair<std::string, std::string>>& links, std::mutex* creating = nullptr) {
  std::string script;
  for (const auto& [at, target] : links) {
    const std::string from = UnixPath(target);
    const std::size_t slash = at.find_last_of('\\');
    const std::string parent = slash == std::string::npos ? std::string() : UnixPath(at.substr(0, slash));
    if (from.empty() || parent.empty()) return false;
    script += (script.empty() ? "" : "; ") + std::string("ln -s '") + from + "' '" + parent + "/" + at.substr(slash + 1) + "'";
  }
  auto all = [&] {
    for (const auto& link : links)
      if (!Exists(link.first)) return false;
    return true;
  };
  if (links.empty()) return true;
  return RunUnix("/bin/sh -c \"" + script + "\"", all, creating);
}

// Removes a tree from Linux, which does not follow the links it holds (loops included).
inline bool RemoveWithLinks(const std::string& folder, std::mutex* creating = nullptr) {
  const std::string unix = UnixPath(folder);
  if (unix.empty()) return false;
  return RunUnix("/bin/rm -rf \"" + unix + "\"", [&] { return !Exists(folder); }, creating);
}

}  // namespace standin::wine
