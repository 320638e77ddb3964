// host/validator: --validate, its load cycles, child runs, fuzz rounds, report, child side.
//
// The stand-in's validator mode, `fcw32.exe --validate XP.dll` (host/README.md, "Validator"):
// load and unload cycles, the import check, then every command in a child fcw32.exe of its own,
// on a generated drawing, with good, edge and cancelled answers, injected faults and fuzzed
// drawings, every host contract checked on every run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

// The pieces of `text` between `separator`s, empty ones included: a plan's entries
// ("good|over|cancel", split at '|') and the lists of --only and --run (at ','). Answer classes,
// for text and float prompts alike (each class has a meaning for both): good, empty, max, over,
// long, zero, nan, inf, neginf, neg, huge, tiny, plain, high, cancel. "=TEXT" in a plan answers
// TEXT itself.
std::vector<std::string> SplitAt(const std::string& text, char separator);

// What an answer class answers to a prompt: a float prompt (`number`) or a text prompt, which
// asks for a file name or for a name, and whose buffer takes `limit` characters. Nothing cancels.
std::optional<std::string> AnswerFor(const std::string& answerClass, bool number, bool fileName, std::size_t limit);

}  // namespace standin
