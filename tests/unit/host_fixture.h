// XPTools code run against the stand-in host's code in one process: a fresh open drawing per
// test, the host's events captured, commands run with every check of a real run. A violation
// fails the test unless the test has said, with ExpectViolations(), that it provokes some.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/drawings/drawing_store.h"
#include "host/drawings/entity_builders.h"
#include "host/session/host_root.h"
#include "host/session/session.h"
#include "readers.h"
#include "rule_checks.h"

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::Host& host = standin::Host::Get();
    host.Reset();
    events.clear();
    host.session.transcript.sink = [this](const nlohmann::json& e) { events.push_back(e); };
    drawing = host.store.NewDrawing();
    host.store.SetOpen(drawing);
  }
  void TearDown() override {
    if (!violationsExpected_ && Violations() > 0)
      ADD_FAILURE() << "the host reported violations the test did not expect:\n" << ViolationTexts();
    standin::Host::Get().session.transcript.sink = nullptr;
    standin::Host::Get().store.Clear();
  }

  std::vector<nlohmann::json> Named(const std::string& event) const { return readers::Named(events, event); }
  int Violations() const { return standin::Host::Get().session.violations; }
  // The test provokes violations and judges them itself.
  void ExpectViolations() { violationsExpected_ = true; }
  std::string ViolationTexts() const {
    std::string all;
    for (const auto& e : Named("violation")) all += e["what"].get<std::string>() + "\n";
    return all;
  }
  // The rules of the violations reported, in order (host/checks/rules.h).
  std::vector<std::string> ViolationRules() const { return rule_checks::RulesOf(events); }
  bool HasViolation(rule_checks::RuleId rule) const { return rule_checks::HasRule(events, rule); }

  standin::Record* Add(const standin::Bytes& bytes, host::ListHandle list = 0) {
    return standin::Host::Get().store.Append(list ? list : drawing, bytes);
  }
  host::ListHandle SubListOf(standin::Record* owner) { return standin::Host::Get().store.NewSubList(owner); }
  std::vector<standin::Record*> Entities(host::ListHandle list = 0) {
    return standin::Host::Get().store.Entities(list ? list : drawing);
  }
  void SetFillTable(const standin::Bytes& table) { standin::Host::Get().store.SetFillTable(drawing, table); }
  unsigned char* FillTable() { return standin::Host::Get().store.DrawingOf(drawing)->fillTable->data(); }

  // Runs a handler as a command; answers feed its prompts in order (nullopt cancels).
  void Run(host::CommandHandler handler, std::vector<std::optional<std::string>> answers = {},
           const std::string& name = "TEST") {
    std::size_t next = 0;
    standin::Host::Get().session.answers = [answers, next](const std::string&) mutable -> std::optional<std::string> {
      return next < answers.size() ? answers[next++] : std::nullopt;
    };
    standin::Host::Get().session.RunHandler(name, handler);
  }

  host::ListHandle drawing = 0;
  std::vector<nlohmann::json> events;

 private:
  bool violationsExpected_ = false;
};
