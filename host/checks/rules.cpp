/*
 * Lets callers list the constant table kRules or look up one rule, and has the compiler check it:
 * the static_asserts run both walks, so a malformed or repeated id stops the build.
 */
#include "host/checks/rules.h"

namespace standin {
namespace rules {
namespace {

constexpr bool AllWellFormed() {
  for (const Rule& r : kRules)
    if (!WellFormed(r.id) || r.description.empty()) return false;
  return true;
}

constexpr bool AllUnique() {
  for (std::size_t i = 0; i < std::size(kRules); ++i)
    for (std::size_t j = i + 1; j < std::size(kRules); ++j)
      if (kRules[i].id == kRules[j].id) return false;
  return true;
}

static_assert(AllWellFormed(), "every rule has a kebab-case id and a description");
static_assert(AllUnique(), "no two rules share an id");

}  // namespace

std::span<const Rule> Rules() { return kRules; }

// The pointer leads into the static table, so nobody frees it.
const Rule* FindRule(std::string_view id) {
  for (const Rule& r : kRules)
    if (r.id == id) return &r;
  return nullptr;
}

}  // namespace rules
}  // namespace standin
