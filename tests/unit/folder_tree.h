// A folder tree on disk for one test, under the temporary folder, removed again at the end.
// Paths are Windows paths; Linux symbolic links are made by running ln from inside Wine.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

class FolderTree {
 public:
  FolderTree() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    static int counter = 0;
    std::string name = std::string("xptools-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    root_ = (std::filesystem::temp_directory_path() / name).string();
    Remove();
    std::filesystem::create_directories(root_);
  }
  ~FolderTree() { Remove(); }
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }

  void File(const std::string& relative, const std::string& bytes = "bytes") const {
    const std::filesystem::path p = Path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void Folder(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }

  // The Linux path of a Windows path, through Wine's own mapping; empty outside Wine.
  static std::string UnixPath(const std::string& windowsPath) {
    using Fn = char*(CDECL*)(const wchar_t*);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return {};
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unix = fn(wide.c_str());
    if (!unix) return {};
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
  }

  // Starts a Linux program with its arguments (Wine starts Linux executables itself). Wine gives
  // no handle to wait on for it, so callers wait for its effect, at most `seconds`.
  static void StartUnix(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
  }
  static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  template <typename Done>
  static bool WaitFor(Done done, int seconds = 20) {
    for (int i = 0; i < seconds * 100; ++i) {
      if (done()) return true;
      Sleep(10);
    }
    return done();
  }

  // A Linux symbolic link at `relative` pointing to `target` (a Windows path); false when none
  // could be made.
  bool Link(const std::string& relative, const std::string& target) const {
    const std::string from = UnixPath(target), at = UnixPath(Path(relative));
    if (from.empty() || at.empty()) return false;
    StartUnix("/bin/ln -s \"" + from + "\" \"" + at + "\"");
    const std::string link = Path(relative);
    return WaitFor([&] { return Exists(link); });
  }

 private:
  void Remove() const {
    // Removed from Linux, which does not follow the links a tree may hold (loops included).
    const std::string unix = UnixPath(root_);
    if (!unix.empty() && Exists(root_)) {
      StartUnix("/bin/rm -rf \"" + unix + "\"");
      WaitFor([&] { return !Exists(root_); });
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string root_;
};
