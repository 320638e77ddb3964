// _FullFileName and the host data folder. A name that begins with "@" is relative to the data
// folder: "@X" and "@\X" both expand to DATA\X. Other names come back unchanged. The result is
// cut to 259 characters so that it always fits the caller's 260-byte buffer.
#include <windows.h>

#include <cstring>

#include "host/api/files.h"
#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {

namespace {
// The folder "data" beside fcw32.exe, as the real host keeps its data beside it.
std::string DefaultDataFolder() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1) + "data";
}
}  // namespace

std::string& DataFolder() {
  static std::string folder = DefaultDataFolder();
  return folder;
}

std::string ExpandHostName(const std::string& name) {
  if (name.empty() || name[0] != '@') return name;
  std::string rest = name.substr(1);
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
  std::string folder = DataFolder();
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + rest;
}

namespace {
class DataFolderPart final : public Part {
 public:
  std::vector<HostOption> Options() override {
    return {{"--data", "DIR", "the host data folder that \"@\" names expand under",
             [](const std::string& v) { DataFolder() = v; }}};
  }
  void Reset() override { DataFolder() = DefaultDataFolder(); }
};
}  // namespace

std::unique_ptr<Part> NewDataFolderPart(Host&) { return std::make_unique<DataFolderPart>(); }

}  // namespace standin

extern "C" std::uint32_t XP_HOSTCALL _FullFileName(const char* name, char* buffer260) {
  standin::Host& host = standin::Host::Get();
  host.session.HostCall("_FullFileName",
                                   {standin::TraceText("name", name), standin::TraceAddress("buffer", buffer260)});
  std::string full = standin::ExpandHostName(name);
  if (full.size() >= host::kPathBuffer) {
    host.session.Notice("_FullFileName: expansion of " + std::string(name) + " cut to 259 characters");
    full.resize(host::kPathBuffer - 1);
  }
  std::memcpy(buffer260, full.c_str(), full.size() + 1);
  return 1;
}
