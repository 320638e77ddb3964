// The common pieces of the call contract tests (call_contract_*_test.cpp).
//
// Every command's whole sequence of host calls, end to end: fcw32.exe --trace runs the real
// XPTools.dll on a small drawing, and each command's `call` events are held, call by call, to
// what the command must ask of the host: the walks' lists, flag words and contexts, the records
// it erases and transforms, the notes it builds, the request and message records' words, the
// type words and texts. The words are written out here as the host knows them, not taken from
// the XP's headers, so a changed constant in the XP shows up as a failure.
//
// An expected call names its function and the fields that must match. A text "$name" stands for
// a value that the run decides (a callback's identity, a sub-list's handle, a buffer's address):
// its first use takes the value, every later use must see the same one. "*" is any value but
// null.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/session.h"
#include "temp_folder.h"

namespace call_contract {

using nlohmann::json;

// The host's words, as its API defines them.
constexpr std::uint32_t kWalkList = 0;           // the list itself, as the removal and report walks ask
constexpr std::uint32_t kWalkTransform = 0x800;  // SCALEDRAWING's geometry walk
constexpr std::uint32_t kWalkSpecials = 0x80000;  // SCALEDRAWING's effect and settings walks
constexpr std::uint32_t kWalkSymbols = 0x81000;  // SYMCOUNT's walks
constexpr std::uint32_t kTypeInt = 0x00000005;
constexpr std::uint32_t kTypeText = 0x05050000;
constexpr std::uint32_t kTypeLine = 0xFF050000;
constexpr std::uint32_t kRequestText = 2;
constexpr std::uint32_t kRequestFloat = 12;
constexpr std::uint32_t kFlagName = 0x1000;
constexpr std::uint32_t kFlagFileName = 0x80000;
constexpr int kModeWindow = 2;
constexpr int kModeInfo = 3;
constexpr int kModeError = 6;
constexpr std::uint32_t kLoadDrawing = 46;
constexpr std::uint32_t kFillStyleBlock = 7;
constexpr char kNoRest[] = "0000000000000000000000000000000000000000";  // bytes +29..+48 of a request

// An expected call of `function` whose fields include `fields`.
json Call(const char* function, json fields = json::object());

// The calls of the run's first `command` event whose text is `command`: every call event after
// it up to the next script line (the window callback's calls included), without the unload.
std::vector<json> CallsOf(const e2e::Session& s, const std::string& command);

class Matcher {
 public:
  // True when `actual` has every field of `expected` with its value, "$" names and "*" taken as
  // above; otherwise `why` says where it differs.
  bool Match(const json& expected, const json& actual, const std::string& at, std::string& why);
  // The value a "$" name took.
  const json& Value(const std::string& name) const { return bound_.at(name); }

 private:
  static bool Fail(const std::string& at, const std::string& what, std::string& why);
  std::map<std::string, json> bound_;
};

// Holds `actual` to `expected`, call by call; the matcher keeps what the "$" names took.
void ExpectCalls(const std::vector<json>& actual, const std::vector<json>& expected, Matcher& m);
void ExpectCalls(const std::vector<json>& actual, const std::vector<json>& expected);

std::vector<json>& operator+=(std::vector<json>& a, const std::vector<json>& b);

// A new note: built in a heap block 5 bytes longer than the record, its header zero but for the
// length and kind, filled by _GetCStuff from the current layer and fill style, then appended.
std::vector<json> AppendedNote(json list, const std::string& name, const std::string& text, int layer, int fill);

// The calls the commands make, by what they ask. Entities are named by their place ("1.0" is the
// first entity of the second one's sub-list).
json Walk(json list, const std::string& callback, std::uint32_t flags, json context = nullptr);
json SubList(const std::string& entity, json result = 0);
json Erase(const std::string& entity);
json Transform(const std::string& entity);
json Layer(const std::string& name, int result);
json FullName(const std::string& name);
json FillTable(json list = 0);
json Line(const std::string& text);  // a line of the text window
json Message(const std::string& text, int mode);
json End();

struct TracedRun {
  e2e::Session session;
  TempFolder folder;
};

// Opens `drawing` (written to a folder of the test's own) and runs the script with --trace.
TracedRun RunTraced(const std::string& test, const std::string& drawing, const std::string& script,
                    std::vector<std::string> options = {});

}  // namespace call_contract
