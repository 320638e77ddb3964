/*
 * Turns lines of a script or prompt into commands and answers. Commands and answers come from the
 * same stream, so the answers to a command's prompts stand right after it in the script. RunLine
 * looks a command up among the XP's names, then among the host's, where the part defined here adds
 * a few that report on or change the session.
 */
#include "host/session/script.h"

#include <algorithm>
#include <cctype>

#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {

std::optional<std::string> LineSource::ReadLine() {
  if (unread_) {
    // Moving from an optional leaves it engaged, so without the reset the same line would come
    // back again.
    std::optional<std::string> again = std::move(unread_);
    unread_.reset();
    return again;
  }
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // Tells the end of the file from an empty line: "A\n\nB" gives "A", "" and "B", then nullopt.
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> LineSource::NextCommand() {
  for (;;) {
    if (interactive_) {
      std::fputs("Command: ", promptTo_);
      std::fflush(promptTo_);
    }
    std::optional<std::string> line = ReadLine();
    if (!line) return std::nullopt;
    const auto first = line->find_first_not_of(" \t");
    if (first == std::string::npos || (*line)[first] == '#') continue;
    return line->substr(first);
  }
}

// Unlike a command, an answer keeps its leading blanks, and an empty line is an answer too. A '#'
// marks a comment only in the first column, so " #5" is an answer. End of input and "!cancel" both
// give nullopt.
std::optional<std::string> LineSource::NextAnswer(const std::string& prompt) {
  for (;;) {
    if (interactive_) {
      std::fputs(prompt.c_str(), promptTo_);
      std::fflush(promptTo_);
    }
    std::optional<std::string> line = ReadLine();
    if (!line) return std::nullopt;
    if (!line->empty() && (*line)[0] == '#') continue;
    if (*line == "!cancel") return std::nullopt;
    return line;
  }
}

namespace {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

}  // namespace

void RunLine(Session& s, const std::string& line) {
  const auto space = line.find_first_of(" \t");
  const std::string word = Upper(line.substr(0, space));
  std::string arguments = space == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", space));
  s.transcript.Echo("command", {{"text", BytesToUtf8(line)}}, "Command: " + line);
  const std::vector<std::string> names = s.CommandNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == word) {
      // Slot 0 is the unnamed one, so names[0] runs as slot 1.
      s.RunCommand(names[i], i + 1);
      return;
    }
  // Reached only when no XP command matched: an XP command hides a host command of the same name.
  // Only host commands are given the rest of the line.
  for (const HostCommand& c : HostCommands())
    if (c.name == word) {
      c.run(arguments);
      return;
    }
  s.ScriptError("unknown command: " + word);
}

namespace {

// The script's own options and host commands: how the transcript is written, when prompt
// callbacks are called, and what the script can ask the host about.
class ScriptPart final : public Part {
 public:
  explicit ScriptPart(Host& host) : host_(host) {}
  // The lambdas capture this and the registry keeps them in static lists, so the part must outlive
  // their last call.
  std::vector<HostOption> Options() override {
    return {{"--json", "", "print one JSON object a line per event",
             [this](const std::string&) { host_.session.transcript.json = true; }},
            {"--callback-inside", "", "answer prompts and call their callbacks inside _ReqData",
             [this](const std::string&) { host_.session.callbackInsideRequest = true; }}};
  }
  std::vector<HostCommand> Commands() override {
    return {{"COMMANDS", "list the XP's commands", [this](const std::string&) { ListCommands(); }},
            {"INFO", "show the XP's information (its unnamed slot 0)",
             [this](const std::string&) { host_.session.RunCommand("", 0); }},
            {"CALLBACKS", "INSIDE or AFTER: when prompt callbacks are called",
             [this](const std::string& a) { SetCallbackMode(a); }},
            {"VARS", "show the host variables", [this](const std::string&) { ShowVariables(); }}};
  }

 private:
  void ListCommands() {
    Session& s = host_.session;
    nlohmann::json list = nlohmann::json::array();
    std::string readable = "commands:";
    for (const std::string& n : s.CommandNames()) {
      // nlohmann::json by default throws when it serializes invalid UTF-8, so the names are
      // converted for it; the readable text keeps the raw bytes.
      list.push_back(BytesToUtf8(n));
      readable += " " + n;
    }
    s.transcript.Emit("commands", {{"names", list}}, readable);
  }
  void SetCallbackMode(const std::string& a) {
    // The argument may end in blanks, so "inside " still counts as INSIDE.
    std::string word = Upper(a);
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.pop_back();
    if (word == "INSIDE" || word == "AFTER")
      host_.session.callbackInsideRequest = word == "INSIDE";
    else
      host_.session.ScriptError("CALLBACKS takes INSIDE or AFTER, not \"" + a + "\"; the mode stays as it was");
  }
  void ShowVariables() {
    Session& s = host_.session;
    for (const auto& [name, value] : s.variables)
      s.transcript.Emit("variable", {{"name", BytesToUtf8(name)}, {"value", BytesToUtf8(value)}},
                        "variable " + name + " = " + value);
  }

  Host& host_;
};

}  // namespace

std::unique_ptr<Part> NewScriptPart(Host& host) { return std::make_unique<ScriptPart>(host); }

}  // namespace standin
