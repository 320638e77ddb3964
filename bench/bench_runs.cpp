/*
 * Measures one run at a time, as seconds and heap growth. RunCommand parks the handler in a
 * global, because the session is given a handler without arguments, and has it run Timed, which
 * calls the parked one and leaves the figures in another global. Meanwhile the sink turns the
 * host's events into the shared Observed record. InstallSink must come before the first
 * RunCommand, or no violation is recorded and none can throw.
 */
#include "bench/bench_runs.h"

#include <windows.h>

#include <optional>
#include <stdexcept>

#include "bench/bench_memory.h"
#include "host/session/host_root.h"
#include "host/session/import_slots.h"
#include "host/session/session.h"

namespace bench {
namespace {

host::CommandHandler gInner = nullptr;
Sample gSample;

// The handler the host calls: the measured one inside a stopwatch and the heap counter.
std::uint32_t XP_HOSTCALL Timed() {
  ResetHeapPeak();
  const std::int64_t before = HeapInUse();
  const double start = Now();
  gInner();
  gSample.seconds = Now() - start;
  gSample.peakBytes = HeapPeak() - before;
  return 0;
}

Observed gObserved;

std::optional<standin::StatCallCounter> gStatCounter;

}  // namespace

double Now() {
  // The counter's frequency is fixed while the system runs, so one query serves every call:
  // 25,000,000 ticks at 10,000,000 a second give 2.5.
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

Observed& LastObserved() { return gObserved; }

void InstallSink() {
  standin::Host::Get().session.transcript.sink = [](const nlohmann::json& e) {
    const std::string& event = e["event"].get_ref<const std::string&>();
    if (event == "window") gObserved.window = e["text"].get<std::string>();
    else if (event == "message") gObserved.message = e["text"].get<std::string>();
    else if (event == "debug") ++gObserved.debugTexts;
    else if (event == "answer") gObserved.answeredAt = Now();
    else if (event == "undomark") gObserved.undoMarkedAt = Now();
    else if (event == "cmdend") gObserved.endedAt = Now();
    else if (event == "violation") gObserved.violations.push_back(e["what"].get<std::string>());
  };
}

Sample RunCommand(const std::string& name, host::CommandHandler handler, std::vector<std::string> answers) {
  standin::Session& s = standin::Host::Get().session;
  std::size_t next = 0;
  // The closure owns the list and its position, so each prompt takes the next answer; with two
  // answers, a third prompt gets none.
  s.answers = [answers = std::move(answers), next](const std::string&) mutable -> std::optional<std::string> {
    if (next < answers.size()) return answers[next++];
    return std::nullopt;
  };
  // Prompts are answered inside _ReqData, so that the command's callback runs inside the handler.
  s.callbackInsideRequest = true;
  // Cleared before the run, so a violation left by an earlier command cannot make this one throw.
  gObserved = Observed{};
  gInner = handler;
  gSample = Sample{};
  s.RunHandler(name, Timed);
  s.answers = nullptr;
  if (!gObserved.violations.empty())
    throw std::runtime_error(name + " broke a host contract: " + gObserved.violations.front());
  return gSample;
}

// Leaves the Observed record alone, which still describes the last command.
Sample RunPlain(const std::function<void()>& work) {
  ResetHeapPeak();
  const std::int64_t before = HeapInUse();
  const double start = Now();
  work();
  Sample sample;
  sample.seconds = Now() - start;
  sample.peakBytes = HeapPeak() - before;
  return sample;
}

void CountStatCalls() {
  // A repeated call keeps the existing counter and its count.
  if (!gStatCounter) gStatCounter.emplace();
}

std::size_t StatCalls() { return gStatCounter ? gStatCounter->Calls() : 0; }
void ResetStatCalls() {
  if (gStatCounter) gStatCounter->Reset();
}

}  // namespace bench
