// --after-load N:ACTION: another program acts on a drawing between the XP's load and its save,
// as map makers' machines do (a file manager moves a folder, a share drops, another program
// writes the drawing). Right after the XP's Nth DLLoad of the run that gave a list (counting
// from 1; loads that gave 0 do not count), the stand-in acts on the file it loaded:
//
//   replace  the file is replaced by another drawing (a new file, with a write time of its own)
//   move     the folder holding the file is renamed to "NAME-moved" beside it
//   unplug   the folder chosen in the command's folder browser (or, without one, the file's
//            folder) is renamed to "NAME-unplugged": every file below it is gone from where it was
//   lock     the file is held open without sharing until the command ends
//
// The act is an `other-program` event (`action`, `load`, `path`, and for a rename `folder` and
// `to`), which the validator reads to know what was not the XP's doing. Several options act at
// several loads. The XP's DLLoad import
// slot is pointed here (host/session/import_slots.h) and passes the call on.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/session/host_root.h"
#include "host/session/import_slots.h"
#include "host/session/parts.h"
#include "host/session/session.h"
#include "host/windows/folder_browser.h"

namespace standin {
namespace {

constexpr char kReplacement[] =
    "{\"fcw32Drawing\": 1, \"entities\": [{\"type\": \"note\", \"name\": \"Replaced\", \"text\": \"by another program\"}]}\n";

std::map<int, std::string>& Actions() {
  static std::map<int, std::string> actions;
  return actions;
}

using LoadFn = host::ListHandle(XP_HOSTCALL*)(const char*, std::uint32_t);
LoadFn gNextLoad = &DLLoad;  // outlives a Reset: the XP's slot keeps pointing here while it is loaded
int gLoads = 0;
std::vector<HANDLE> gLocks;

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string WithoutTrailingBackslash(std::string folder) {
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

struct Act {
  std::string said;
  nlohmann::json fields;
};

// Renames `folder` to FOLDER-SUFFIX.
Act RenameAway(const std::string& folder, const std::string& suffix) {
  const std::string from = WithoutTrailingBackslash(folder);
  const std::string to = from + "-" + suffix;
  if (MoveFileExA(from.c_str(), to.c_str(), 0))
    return {"renamed the folder " + from + " to " + to, {{"folder", BytesToUtf8(from)}, {"to", BytesToUtf8(to)}}};
  return {"could not rename the folder " + from + " (error " + std::to_string(GetLastError()) + ")", {{"failed", true}}};
}

Act Replace(const std::string& path) {
  char temporary[MAX_PATH];
  if (!GetTempFileNameA(FolderOf(path).c_str(), "rpl", 0, temporary)) return {"could not replace " + path, {{"failed", true}}};
  bool written = false;
  if (std::FILE* f = std::fopen(temporary, "wb")) {
    written = std::fputs(kReplacement, f) >= 0;
    written = std::fclose(f) == 0 && written;
  }
  // A write time apart from the loaded file's, whatever the file system's resolution.
  Sleep(20);
  if (written && MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return {"replaced " + path + " with another drawing", {}};
  DeleteFileA(temporary);
  return {"could not replace " + path, {{"failed", true}}};
}

Act Lock(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {"could not lock " + path, {{"failed", true}}};
  gLocks.push_back(h);
  return {"holds " + path + " open without sharing until the command ends", {}};
}

host::ListHandle XP_HOSTCALL LoadThenAct(const char* path, std::uint32_t flags) {
  Host& host = Host::Get();  // entry point: the XP calls through its import slot
  const host::ListHandle list = gNextLoad(path, flags);
  if (!path || !list) return list;
  const int call = ++gLoads;
  const auto it = Actions().find(call);
  if (it == Actions().end()) return list;
  const std::string& action = it->second;
  Act act;
  if (action == "replace") {
    act = Replace(path);
  } else if (action == "move") {
    act = RenameAway(FolderOf(path), "moved");
  } else if (action == "unplug") {
    const BrowseRecord& browse = CurrentBrowse(host);
    act = RenameAway(browse.folder ? *browse.folder : FolderOf(path), "unplugged");
  } else {
    act = Lock(path);
  }
  nlohmann::json fields = act.fields;
  fields["action"] = action;
  fields["load"] = call;
  fields["path"] = BytesToUtf8(path);
  host.session.transcript.Emit("other-program", fields,
                               "-- after load " + std::to_string(call) + " another program " + act.said);
  return list;
}

class AfterLoadPart final : public Part {
 public:
  explicit AfterLoadPart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {
        HostOption{
            "--after-load", "N:ACTION",
            "right after the XP's Nth DLLoad that gave a drawing, another program acts on the file: replace, "
            "move (its folder), unplug (the chosen folder) or lock",
            [](const std::string& value) {
              const std::size_t colon = value.find(':');
              char* end = nullptr;
              const long n = std::strtol(value.c_str(), &end, 10);
              const std::string action = colon == std::string::npos ? std::string() : value.substr(colon + 1);
              if (colon == std::string::npos || end != value.c_str() + colon || n < 1 ||
                  (action != "replace" && action != "move" && action != "unplug" && action != "lock")) {
                std::fprintf(
                    stderr,
                    "fcw32: --after-load needs N:ACTION, a call number from 1 on and replace, move, unplug or lock "
                    "(fcw32.exe --help lists the options)\n");
                std::exit(2);
              }
              Actions()[static_cast<int>(n)] = action;
            }},
    };
  }
  void Start() override {
    if (Actions().empty()) return;
    if (HMODULE xp = XpModule(host_.session))
      if (void* next = RedirectImport(xp, "fcw32.exe", "DLLoad", reinterpret_cast<void*>(&LoadThenAct)))
        gNextLoad = reinterpret_cast<LoadFn>(next);
  }
  void AfterCommand(const std::string&) override {
    for (HANDLE h : gLocks) CloseHandle(h);
    gLocks.clear();
  }
  void Reset() override {
    AfterCommand("");
    Actions().clear();
    gLoads = 0;
  }

 private:
  Host& host_;
};

}  // namespace

std::unique_ptr<Part> NewAfterLoadPart(Host& host) { return std::make_unique<AfterLoadPart>(host); }

}  // namespace standin
