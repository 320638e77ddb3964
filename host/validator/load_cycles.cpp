#include "host/validator/load_cycles.h"

#include <windows.h>

#include <cstdio>
#include <set>

#include "host/session/loader.h"
#include "host/session/session.h"
#include "host/validator/settings.h"

namespace standin {
namespace validation {
namespace {

// Imports are checked once, at the first load; the report keeps them apart from the cycles.
constexpr rules::RuleId kImportRule("import-not-exported");

bool InImage(HMODULE module, const void* address) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const unsigned char*>(module) + dos->e_lfanew);
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* a = static_cast<const unsigned char*>(address);
  return a >= base && a < base + nt->OptionalHeader.SizeOfImage;
}

// The registration record and command table of one load, the first load's being the measure.
void CheckRegistration(const Session& s, HMODULE module, const host::PluginRegistration* r, int cycle,
                       LoadResult& result) {
  auto bad = [&](rules::RuleId rule, const std::string& what) {
    result.violations.push_back({rule, "cycle " + std::to_string(cycle) + ": " + what});
    std::printf("  load: violation: cycle %d: %s\n", cycle, BytesToUtf8(what).c_str());
  };
  if (!InImage(module, r)) bad("registration-outside-xp", "the registration record does not lie in the XP's own storage");
  const std::vector<std::string> names = s.CommandNames();
  std::set<std::string> unique;
  for (const std::string& n : names) {
    if (n.empty()) continue;
    if (!unique.insert(n).second) bad("command-name-twice", "the command name " + n + " is registered twice");
    if (Upper(n) != n) bad("command-name-case", "the command name " + n + " is not in capitals; what users type is matched in capitals");
    if (n.find_first_of(" \t") != std::string::npos) bad("command-name-blank", "the command name \"" + n + "\" holds a blank");
  }
  if (names.empty()) bad("command-table-empty", "the command table names no command");
  if (r->handlers.get())
    for (std::size_t i = 0; i <= names.size() && i < host::kHandlerSlots; ++i) {
      const void* h = reinterpret_cast<const void*>(r->handlers.get()[i]);
      if (h && !InImage(module, h)) bad("handler-outside-xp", "handler slot " + std::to_string(i) + " points outside the XP");
    }
  if (cycle == 1)
    result.names = names;
  else if (names != result.names)
    bad("command-table-changed", "the command table differs from the one of the first load");
}

}  // namespace

LoadResult LoadCycles(Session& s, const std::string& xp) {
  LoadResult result;
  std::vector<Found> seen;
  int current = 0;
  s.transcript.sink = [&](const nlohmann::json& e) {
    // Printed at once: a load that faults ends this process before anything else is printed.
    if (e.value("event", "") == "violation") {
      seen.push_back(Found::Reported(e.value("rule", ""), e.value("what", "")));
      std::printf("  load: violation: cycle %d: %s\n", current, e.value("what", "").c_str());
      std::fflush(stdout);
    }
    if (e.value("event", "") == "notice") std::printf("  (%s)\n", e.value("text", "").c_str());
  };
  for (int cycle = 1; cycle <= kLoadCycles; ++cycle) {
    current = cycle;
    s.registered = nullptr;
    s.unregistered = nullptr;
    s.registrations = 0;
    seen.clear();
    HMODULE module = LoadXp(s, xp);
    if (!module) {
      result.violations.push_back({"load-failed", "cycle " + std::to_string(cycle) + ": the XP cannot be loaded"});
      break;
    }
    result.loaded = true;
    ++result.checks;  // imports
    if (cycle == 1) {
      result.imports = HostImports(module);
      for (const Found& v : seen)
        if (v.rule == kImportRule.id()) result.importViolations.push_back(v);
    }
    for (const Found& v : seen)
      if (v.rule != kImportRule.id())
        result.violations.push_back(Found::Reported(v.rule, "cycle " + std::to_string(cycle) + ": " + v.what));
    ++result.checks;  // registration record
    ++result.checks;  // command table
    const host::PluginRegistration* r = s.registered;
    if (r) CheckRegistration(s, module, r, cycle, result);
    seen.clear();
    ++result.checks;  // the unload withdraws the registered record
    UnloadXp(s, module);
    for (const Found& v : seen) result.violations.push_back(Found::Reported(v.rule, "cycle " + std::to_string(cycle) + ": " + v.what));
  }
  s.transcript.sink = nullptr;
  s.registered = nullptr;
  return result;
}

}  // namespace validation
}  // namespace standin
