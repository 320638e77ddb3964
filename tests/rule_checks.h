// Violations and findings matched by their rule (host/checks/rules.h), not by their text: a
// reworded message cannot make a check pass or fail, and a test naming an id the table lacks does
// not build. Header only, for the unit and the end-to-end tests alike.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/checks/rules.h"

namespace rule_checks {

using standin::rules::RuleId;

// The rules of the violations among `items`, in their order: the `violation` events of a
// transcript, or the findings of a validator report (items without an `event` field). An item
// without a rule counts as "(none)", so that it fails any check of a rule.
template <typename Items>
std::vector<std::string> RulesOf(const Items& items) {
  std::vector<std::string> rules;
  for (const nlohmann::json& item : items) {
    if (item.contains("event") && item["event"] != "violation") continue;
    rules.push_back(item.contains("rule") && item["rule"].is_string() ? item["rule"].get<std::string>() : "(none)");
  }
  return rules;
}

template <typename Items>
int CountRule(const Items& items, RuleId rule) {
  const std::vector<std::string> rules = RulesOf(items);
  return static_cast<int>(std::count(rules.begin(), rules.end(), rule.id()));
}

template <typename Items>
bool HasRule(const Items& items, RuleId rule) {
  return CountRule(items, rule) > 0;
}

// The rules as one line, for a failing check's message.
template <typename Items>
std::string RulesText(const Items& items) {
  std::string text;
  for (const std::string& r : RulesOf(items)) text += (text.empty() ? "" : " ") + r;
  return "[" + text + "]";
}

}  // namespace rule_checks
