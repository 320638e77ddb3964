// SHELL runs a command line through cmd /c and waits for it: a script can change files on disk
// between two commands, as a user or an installer would while the XP stays loaded.
#include <cstdio>
#include <cstdlib>

#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

class ShellPart final : public Part {
 public:
  explicit ShellPart(Host& host) : host_(host) {}
  std::vector<HostCommand> Commands() override {
    return {{"SHELL", "run a command line with cmd /c and wait for it", [this](const std::string& l) { Run(l); }}};
  }

 private:
  void Run(const std::string& line) {
    Session& s = host_.session;
    // What the command prints would break the transcript; its errors still reach stderr.
    std::fflush(stdout);
    const int code = std::system(("cmd /c " + line + " >nul").c_str());
    s.transcript.Emit("shell", {{"line", BytesToUtf8(line)}, {"exit", code}},
                      "shell: " + line + " (exit " + std::to_string(code) + ")");
  }

  Host& host_;
};

}  // namespace

std::unique_ptr<Part> NewShellPart(Host& host) { return std::make_unique<ShellPart>(host); }
}  // namespace standin
