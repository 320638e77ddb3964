// xptools_bench.exe: what each command costs next to the host's own bare work on the same data,
// side by side in one run, at growing drawing sizes.
//
//   xptools_bench.exe [--sizes 1000,10000,100000,1000000] [--seed N] [--repeat N]
//                     [--only IRDM,SYMCOUNT,SCALEDRAWING,CN,MCN,FINDFILES] [--data DIR]
//
// Per size S (top-level entities of a drawing generated from the seed, mixed families, with
// sub-lists) the benchmark runs:
// - IRDM on that drawing, 200 add-ons of 10 prefixes, image references drawn from a pool of S/16
//   names (found and claimed, found and unknown, missing, the same file under two spellings),
//   against the host's whole share of it: the top-level walk, the walk with its sub-lists, one
//   _FullFileName per reference, one file-status call per unique expanded name and the window's
//   lines (each part also alone); beside it the old baseline (the walk and the unique file
//   checks) and the first algorithm (a linear prefix scan and a file check per reference);
// - SYMCOUNT against the walk of the drawing and of every symbol's sub-list;
// - SCALEDRAWING against the bare _ETran pass over the same entities (and, beside it, the host's
//   parts of the command measured alone: the stand-in's undo mark, which copies the whole
//   drawing, the debugger output of the effect names, and the two further top-level walks);
// - CN on S groups, each with a note in a sub-list of its own (half of them erased), against a
//   plain walk that erases the same notes and appends the same note;
// - MCN over S/500 drawing files against loading and saving the same files;
// - FindFiles over a tree of S/20 entries against a bare FindFirstFileA/FindNextFileA walk.
// Every time is the best of --repeat runs (more for the quick SYMCOUNT and FindFiles pairs),
// command and baseline alternating. Nothing is asserted about times; a broken host contract, or
// a result of a command that differs from what its straightforward version gives (the SYMCOUNT
// message, CN's drawing, the IRDM file checks and window, SCALEDRAWING and MCN leaving their data as they
// found it), ends the run with status 1.
//
// The rounds are in bench_drawing_rounds.cpp, bench_image_report_round.cpp and
// bench_startup_rounds.cpp; this file reads the
// options, runs them size by size and prints the tables.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_memory.h"
#include "bench/bench_rounds.h"
#include "bench/bench_runs.h"
#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"
#include "host/session/registry.h"
#include "host/session/session.h"
#include "host/windows/folder_browser.h"

namespace {

using namespace bench;

std::string Millis(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 0.01 ? "%.3f" : seconds < 1 ? "%.2f" : "%.0f", seconds * 1000);
  return text;
}

std::string Megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

void PrintTables(const Options& o) {
  std::printf("\n## Command time against the host's bare work (best of %d runs or more)\n\n", o.repeat);
  std::printf("| size | command | units | command ms | baseline | baseline ms | ratio | peak extra MB (command / baseline) | notes |\n");
  std::printf("|---:|---|---:|---:|---|---:|---:|---:|---|\n");
  for (const Row& r : gRows)
    std::printf("| %zu | %s | %zu %s | %s | %s | %s | %.2f | %s / %s | %s |\n", r.size, r.command.c_str(), r.units,
                r.unit.c_str(), Millis(r.command_.seconds).c_str(), r.baseline.c_str(), Millis(r.baseline_.seconds).c_str(),
                r.Ratio(), Megabytes(r.command_.peakBytes).c_str(), Megabytes(r.baseline_.peakBytes).c_str(),
                r.note.c_str());

  std::printf("\n## Time per unit as the size grows (microseconds; x: against the size before)\n\n");
  std::vector<std::string> commands;
  std::vector<std::size_t> sizes;
  for (const Row& r : gRows) {
    if (std::find(commands.begin(), commands.end(), r.command) == commands.end()) commands.push_back(r.command);
    if (std::find(sizes.begin(), sizes.end(), r.size) == sizes.end()) sizes.push_back(r.size);
  }
  std::printf("| command | per |");
  for (std::size_t s : sizes) std::printf(" %zu |", s);
  std::printf("\n|---|---|");
  for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("---:|");
  std::printf("\n");
  for (const std::string& c : commands) {
    for (int baseline = 0; baseline < 2; ++baseline) {
      if (baseline && c.front() == '(') continue;
      std::string unit;
      for (const Row& r : gRows)
        if (r.command == c) unit = r.unit == "records" ? "record" : r.unit == "files" ? "file" : "entry";
      std::printf("| %s | %s |", baseline ? ("baseline of " + c).c_str() : c.c_str(), unit.c_str());
      double previous = 0;
      bool first = true;
      for (std::size_t s : sizes) {
        const Row* row = nullptr;
        for (const Row& r : gRows)
          if (r.command == c && r.size == s) row = &r;
        if (!row) {
          std::printf(" |");
          continue;
        }
        const double per = (baseline ? row->baseline_.seconds : row->command_.seconds) * 1e6 / std::max<std::size_t>(row->units, 1);
        if (first)
          std::printf(" %.3f |", per);
        else
          std::printf(" %.3f (x%.2f) |", per, previous > 0 ? per / previous : 0);
        previous = per;
        first = false;
      }
      std::printf("\n");
    }
  }
  std::printf("\nA record is any entity, sub-lists included.\n");

  // The sorted sections grow with the references as n log n: per reference, and per reference
  // and log2 of the references.
  std::printf("\n## IRDM per image reference\n\n| size | references | command us per ref | baseline us per ref | command ns per ref and log2(refs) |\n|---:|---:|---:|---:|---:|\n");
  for (const Row& r : gRows)
    if (r.command == "IRDM" && r.references > 1) {
      const double n = static_cast<double>(r.references);
      std::printf("| %zu | %zu | %.3f | %.3f | %.2f |\n", r.size, r.references, r.command_.seconds * 1e6 / n,
                  r.baseline_.seconds * 1e6 / n, r.command_.seconds * 1e9 / (n * std::log2(n)));
    }

  std::printf("\n## Results\n\n");
  for (const std::string& r : gResults) std::printf("- %s\n", r.c_str());
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  std::printf("\nProcess peak: %s MB committed, %s MB working set.\n",
              Megabytes(static_cast<std::int64_t>(counters.PeakPagefileUsage)).c_str(),
              Megabytes(static_cast<std::int64_t>(counters.PeakWorkingSetSize)).c_str());
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return parts;
    from = comma + 1;
  }
}

Options Parse(int argc, char** argv) {
  Options o;
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string exe(self, n);
  o.data = exe.substr(0, exe.find_last_of('\\')) + "\\bench-data";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--sizes" && hasValue) {
      o.sizes.clear();
      for (const std::string& s : Split(argv[++i])) o.sizes.push_back(std::stoul(s));
    } else if (arg == "--seed" && hasValue) {
      o.seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
    } else if (arg == "--repeat" && hasValue) {
      o.repeat = std::max(1, std::stoi(argv[++i]));
    } else if (arg == "--only" && hasValue) {
      for (std::string s : Split(argv[++i])) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        o.only.insert(s);
      }
    } else if (arg == "--data" && hasValue) {
      o.data = argv[++i];
    } else {
      throw std::invalid_argument("usage: xptools_bench.exe [--sizes N,...] [--seed N] [--repeat N] "
                                  "[--only IRDM,SYMCOUNT,SCALEDRAWING,CN,MCN,FINDFILES] [--data DIR]");
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  try {
    const Options o = Parse(argc, argv);
    // The records of a million entities need the heap, not a page and a guard page each; and
    // the per-command byte snapshots would copy the whole drawing around every run.
    standin::Host::Get().store.guardPages = false;
    for (const standin::HostOption& option : standin::HostOptions())
      if (option.name == "--no-byte-check") option.apply("");
    InstallSink();
    standin::InstallFolderBrowser(GetModuleHandleA(nullptr));
    CountStatCalls();
    MakeFolders(o.data);
    standin::DataFolder() = o.data;
    WriteFile(o.data + "\\ImageReport.xml", AddonConfiguration());
    Progress("data folder " + o.data + ", seed " + std::to_string(o.seed));
    for (std::size_t size : o.sizes) {
      if (Wanted(o, "IRDM") || Wanted(o, "SYMCOUNT") || Wanted(o, "SCALEDRAWING")) DrawingRound(o, size);
      NotesRound(o, size);
      FileRounds(o, size);
    }
    PrintTables(o);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "xptools_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
