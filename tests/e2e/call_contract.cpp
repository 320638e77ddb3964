/*
 * Builds expected host calls as JSON objects and holds a traced run's calls to them. The usual
 * path is to run the host on a drawing, take one command's calls out of the session's events, and
 * compare them in order with a list made by the small builders. Expected and actual calls share
 * one shape, an object with the function's name beside its fields, so a single recursive matcher
 * serves them all. The matcher is the only state: the values its "$" names take carry over from
 * call to call, which ties a handle returned early to its later uses.
 */
#include "e2e/call_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace call_contract {
namespace {

// Numbers the calls from 0, as the "call N" of a mismatch does, so the failing one can be found in
// the list.
std::string Listing(const std::vector<json>& calls) {
  std::string text;
  for (std::size_t i = 0; i < calls.size(); ++i) text += "  " + std::to_string(i) + ": " + calls[i].dump() + "\n";
  return text;
}

// A note record's common header as the host sees it: its length, kind 0x81 with three zero
// bytes, the layer at +12 and the fill style at +18, zeros everywhere else.
std::string NoteHeader(std::uint32_t length, int layer, int fill) {
  unsigned char h[28] = {};
  // Little-endian: a length of 63 gives 3f 00 00 00.
  for (int i = 0; i < 4; ++i) h[i] = static_cast<unsigned char>(length >> (8 * i));
  h[4] = 0x81;
  h[12] = static_cast<unsigned char>(layer);
  h[13] = static_cast<unsigned char>(layer >> 8);
  h[18] = static_cast<unsigned char>(fill);
  h[19] = static_cast<unsigned char>(fill >> 8);
  std::string hex;
  // Two hex digits and the terminating zero; the bytes are unsigned, so none prints wider.
  char two[3];
  for (unsigned char b : h) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace

json Call(const char* function, json fields) {
  fields["function"] = function;
  return fields;
}

std::vector<json> CallsOf(const e2e::Session& s, const std::string& command) {
  std::vector<json> calls;
  bool in = false;
  for (const json& e : s.events) {
    const std::string event = e.value("event", "");
    if (event == "command") {
      // Any later command event ends the range, even one with the same text, so only the first run
      // of a repeated command is returned.
      if (in) break;
      in = e.value("text", "") == command;
      continue;
    }
    if (in && event == "call" && e.value("function", "") != "_XPUnregCmd") calls.push_back(e);
  }
  return calls;
}

bool Matcher::Match(const json& expected, const json& actual, const std::string& at, std::string& why) {
  if (expected.is_string()) {
    const std::string text = expected.get<std::string>();
    if (text == "*") return actual.is_null() ? Fail(at, "is null", why) : true;
    // The first use accepts whatever is there, null included. The binding stays even if a later
    // field fails to match.
    if (!text.empty() && text[0] == '$') {
      auto it = bound_.find(text);
      if (it == bound_.end()) {
        bound_[text] = actual;
        return true;
      }
      return it->second == actual ? true : Fail(at, "is " + actual.dump() + ", " + text + " was " + it->second.dump(), why);
    }
  }
  if (expected.is_object()) {
    if (!actual.is_object()) return Fail(at, "is " + actual.dump() + ", not an object", why);
    // Only the expected keys are visited: extra fields in the actual call are ignored, while a
    // missing one fails even against "*".
    for (const auto& [key, value] : expected.items()) {
      if (!actual.contains(key)) return Fail(at + "." + key, "is missing", why);
      if (!Match(value, actual[key], at + "." + key, why)) return false;
    }
    return true;
  }
  if (expected.is_array()) {
    // Unlike objects, arrays must agree in length, so an expected empty array matches only an
    // empty one.
    if (!actual.is_array() || actual.size() != expected.size())
      return Fail(at, "is " + actual.dump() + ", expected " + expected.dump(), why);
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!Match(expected[i], actual[i], at + "[" + std::to_string(i) + "]", why)) return false;
    return true;
  }
  return expected == actual ? true : Fail(at, "is " + actual.dump() + ", expected " + expected.dump(), why);
}

bool Matcher::Fail(const std::string& at, const std::string& what, std::string& why) {
  why = at + " " + what;
  return false;
}

void ExpectCalls(const std::vector<json>& actual, const std::vector<json>& expected, Matcher& m) {
  const std::size_t n = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::string why;
    if (!m.Match(expected[i], actual[i], "call " + std::to_string(i), why)) {
      ADD_FAILURE() << why << "\nexpected: " << expected[i].dump() << "\nactual calls:\n" << Listing(actual);
      // Stops at the first mismatch, since one extra or lost call would shift all that follow.
      // Names further on then stay unbound and Value would throw for them, so callers test
      // HasFailure first.
      return;
    }
  }
  if (actual.size() != expected.size())
    ADD_FAILURE() << actual.size() << " calls, expected " << expected.size() << "; the first "
                  << n << " match\nexpected:\n" << Listing(expected) << "actual:\n" << Listing(actual);
}

void ExpectCalls(const std::vector<json>& actual, const std::vector<json>& expected) {
  Matcher m;
  ExpectCalls(actual, expected, m);
}

std::vector<json>& operator+=(std::vector<json>& a, const std::vector<json>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same "$note" name in both calls makes the matcher require that the record filled is the one
// appended. With layer 2 and fill 9, only header bytes +12 and +18 differ between the two.
std::vector<json> AppendedNote(json list, const std::string& name, const std::string& text, int layer, int fill) {
  // The name does not count towards the length: an empty text gives 63, and an allocation of 68.
  const std::uint32_t length = static_cast<std::uint32_t>(63 + text.size());
  const json record = {{"length", length}, {"kind", 0x81}, {"name", name}, {"text", text}};
  json before = record, after = record;
  before["address"] = "$note " + name;
  before["header"] = NoteHeader(length, 0, 0);
  after["address"] = "$note " + name;
  after["header"] = NoteHeader(length, layer, fill);
  after["allocation"] = length + 5;
  return {Call("_GetCStuff", {{"entity", before}}), Call("DLApnd", {{"list", list}, {"entity", after}})};
}

// A null context is compared like a plain value, so the traced field must be present and null.
json Walk(json list, const std::string& callback, std::uint32_t flags, json context) {
  return Call("DLScan", {{"list", list}, {"callback", callback}, {"flags", flags}, {"context", context}, {"last", 0}});
}
json SubList(const std::string& entity, json result) {
  return Call("DLGetSubList", {{"entity", "entity " + entity}, {"result", result}});
}
json Erase(const std::string& entity) { return Call("DLErase", {{"entity", "entity " + entity}}); }
json Transform(const std::string& entity) { return Call("_ETran", {{"entity", "entity " + entity}}); }
json Layer(const std::string& name, int result) { return Call("_GetLayerNr", {{"name", name}, {"result", result}}); }
json FullName(const std::string& name) { return Call("_FullFileName", {{"name", name}, {"buffer", "*"}}); }
json FillTable(json list) {
  return Call("DLGetIBAdr", {{"list", list}, {"block", kFillStyleBlock}, {"result", "fill table+0"}});
}
json Line(const std::string& text) {
  const json value = {{"type", kTypeLine}, {"text", text}};
  // The text travels as a value behind a fixed format, whereas Message passes its text as the
  // format itself with no values.
  return Call("_FormSt", {{"message", {{"format", "!01\r\n"}, {"values", json::array({value})}}}, {"mode", kModeWindow}});
}
json Message(const std::string& text, int mode) {
  return Call("_FormSt", {{"message", {{"format", text}, {"values", json::array()}}}, {"mode", mode}});
}
json End() { return Call("CmdEnd"); }

TracedRun RunTraced(const std::string& test, const std::string& drawing, const std::string& script,
                    std::vector<std::string> options) {
  // The folder is part of the result, so it lives as long as the session the caller inspects.
  TracedRun r{{}, TempFolder(test)};
  const std::string file = r.folder.File("map.json", drawing);
  // The caller's options follow the fixed ones.
  options.insert(options.begin(), {"--trace", "--open", file});
  r.session = e2e::RunHost(script, options);
  return r;
}

}  // namespace call_contract
