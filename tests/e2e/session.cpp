/*
 * Starts child processes with their output captured through a pipe, and builds on that to run the
 * host on a script and turn its output into events. A host run writes the script to a file of its
 * own, composes the command line, waits for the process and parses the lines that look like JSON
 * objects. Callers then query those events by name, while the full text stays available for
 * failure messages. Paths are given in the Windows form under which Wine shows the Unix file
 * system.
 */
#include "e2e/session.h"
#include "host/validator/child_output.h"
#include "readers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

// Wine maps drive Z: to the Unix root, so "/home/b" becomes "Z:\home\b".
std::string WindowsPath(std::string unixPath) {
  for (char& c : unixPath)
    if (c == '/') c = '\\';
  return "Z:" + unixPath;
}

// Escapes nothing, so an argument must not contain a quote itself.
std::string Quote(const std::string& arg) { return "\"" + arg + "\""; }

}  // namespace

std::vector<nlohmann::json> Session::Named(const std::string& event) const { return readers::Named(events, event); }

std::string BuildPath(const std::string& relative) { return WindowsPath(std::string(XPTOOLS_BUILD_DIR) + "/" + relative); }
std::string SourcePath(const std::string& relative) { return WindowsPath(std::string(XPTOOLS_SOURCE_DIR) + "/" + relative); }

// Binary mode keeps line breaks as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

ProcessResult RunProcess(const std::string& commandLine, bool withErrors, unsigned limitMs) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) throw std::runtime_error("CreatePipe failed");
  // The pipe was created inheritable for the child's writing end; the reading end stays with this
  // process.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = withErrors ? writeEnd : GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string mutableCommand = commandLine;
  if (!CreateProcessA(nullptr, mutableCommand.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    throw std::runtime_error("cannot start " + commandLine);
  }
  // The child has its own copy by now. While this one stayed open, the pipe would never report its
  // end.
  CloseHandle(writeEnd);

  ProcessResult result;
  if (!standin::CollectChildOutput(pi.hProcess, readEnd, limitMs, result.output)) {
    result.timedOut = true;
    // After the kill, a second collection picks up what was still in the pipe, so the failure can
    // show it. ADD_FAILURE does not throw, so the handles are still closed and the caller gets the
    // result.
    TerminateProcess(pi.hProcess, 0xDEAD);
    standin::CollectChildOutput(pi.hProcess, readEnd, 10000, result.output);
    ADD_FAILURE() << "the process ran past its limit of " << limitMs / 1000 << " s and was ended: " << commandLine
                  << "\nwhat it printed:\n" << result.output;
  }
  CloseHandle(readEnd);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  result.exitCode = static_cast<int>(code);
  return result;
}

Session RunHost(const std::string& script, const std::vector<std::string>& options) {
  return RunHostOn(BuildPath("XPTools.dll"), script, options);
}

Session RunHostOn(const std::string& xp, const std::string& script, const std::vector<std::string>& options) {
  static int counter = 0;
  const std::string folder = BuildPath("e2e-work");
  CreateDirectoryA(folder.c_str(), nullptr);
  // The process id separates test programs running at once, the counter the runs within one of
  // them.
  const std::string scriptPath = folder + "\\script-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++counter) + ".txt";
  WriteFile(scriptPath, script);

  std::string command = Quote(BuildPath("fcw32.exe")) + " --json";
  for (const std::string& o : options) command.append(" ").append(Quote(o));
  command.append(" ").append(Quote(xp)).append(" ").append(Quote(scriptPath));

  Session result;
  const ProcessResult run = RunProcess(command, false);
  result.output = run.output;
  result.exitCode = run.exitCode;

  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    // Lines that are not JSON objects are passed over here but remain in output. One that starts
    // with '{' and does not parse throws.
    if (line.empty() || line[0] != '{') continue;
    result.events.push_back(nlohmann::json::parse(line));
  }
  DeleteFileA(scriptPath.c_str());
  return result;
}

}  // namespace e2e
