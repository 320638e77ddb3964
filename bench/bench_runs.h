// One measured run: a command of the XP, or the bare host work it is compared with, run on the
// host's thread as the stand-in runs a command (its checks around it), with the time and the
// heap growth taken inside, from the first to the last thing the handler does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace bench {

struct Sample {
  double seconds = 0;
  std::int64_t peakBytes = 0;  // the heap's highest point above where it stood at the start
};

double Now();

// Runs `handler` as the command `name`; its prompts (and the folder browser) get `answers` in
// order. Throws when the run broke a host contract.
Sample RunCommand(const std::string& name, host::CommandHandler handler, std::vector<std::string> answers = {});
// Times plain code that needs no command around it (the file search).
Sample RunPlain(const std::function<void()>& work);

// What the stand-in showed or reported during the last command.
struct Observed {
  std::string window;   // text of the last text window
  std::string message;  // last information message
  std::size_t debugTexts = 0;
  // When the last prompt was answered, the last undo mark set and the command ended: inside
  // SCALEDRAWING, the host's MarkUndoAdd lies between the first two, and all the rest of the
  // command's work between the last two.
  double answeredAt = 0;
  double undoMarkedAt = 0;
  double endedAt = 0;
  std::vector<std::string> violations;
};
Observed& LastObserved();
// Captures the host's events from here on (none reach standard output).
void InstallSink();

// File-status calls made by the XP's code since the last reset (the XP's `stat` import).
void CountStatCalls();
std::size_t StatCalls();
void ResetStatCalls();

}  // namespace bench
