#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace standin {

// Lines of commands and prompt answers, from a script file, a pipe or a terminal.
class LineSource {
 public:
  LineSource(std::FILE* file, bool interactive) : file_(file), interactive_(interactive) {}
  // The next command line: comments and blank lines skipped. Nothing at the end of input.
  std::optional<std::string> NextCommand();
  // The answer to a prompt: a blank line is an empty answer, "!cancel" or the end cancels.
  std::optional<std::string> NextAnswer(const std::string& prompt);
  bool interactive() const { return interactive_; }
  // Where the prompts of an interactive source go: standard output, or standard error when
  // standard output carries JSON for a tool.
  void PromptTo(std::FILE* stream) { promptTo_ = stream; }
  // The next read, of a command or an answer, gets this line first.
  void Unread(std::string line) { unread_ = std::move(line); }

 private:
  std::optional<std::string> ReadLine();
  std::FILE* file_;
  bool interactive_;
  std::FILE* promptTo_ = stdout;
  std::optional<std::string> unread_;
};

class Session;

// Runs one line of the session's script: a host command or an XP command name.
void RunLine(Session& s, const std::string& line);

}  // namespace standin
