// The rounds of the benchmark and what they share: a row of the tables, the pairing of a
// command with its baseline, and the digests that show what a command left. Each family's rounds
// have a file of their own: bench_drawing_rounds.cpp (the drawing, SYMCOUNT, SCALEDRAWING),
// bench_image_report_round.cpp (IRDM) and bench_startup_rounds.cpp (CN, MCN, FindFiles).
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_runs.h"
#include "host/api/files.h"
#include "plugin/host_api.h"

namespace bench {

struct Options {
  std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
  std::uint32_t seed = 1;
  int repeat = 3;
  std::set<std::string> only;
  std::string data;
};

struct Best {
  double seconds = 0;
  std::int64_t peakBytes = 0;
  int runs = 0;
  void Take(const Sample& s) {
    seconds = runs == 0 ? s.seconds : std::min(seconds, s.seconds);
    peakBytes = std::max(peakBytes, s.peakBytes);
    ++runs;
  }
};

struct Row {
  Row(std::string name, std::size_t drawingSize, std::string unitName, std::size_t count, std::string bare)
      : command(std::move(name)), size(drawingSize), unit(std::move(unitName)), units(count), baseline(std::move(bare)) {}
  std::string command;
  std::size_t size = 0;  // top-level entities of the drawing of this round
  std::string unit;      // what `units` counts
  std::size_t units = 0;
  std::string baseline;
  Best command_, baseline_;
  std::string note;
  std::size_t references = 0;  // IRDM: the image references of the drawing
  double Ratio() const { return baseline_.seconds > 0 ? command_.seconds / baseline_.seconds : 0; }
};

extern std::vector<Row> gRows;            // every round's rows, in order, for the tables
extern std::vector<std::string> gResults;  // what each command produced, as digests

bool Wanted(const Options& o, const std::string& command);

// A line to standard error, as the benchmark goes.
void Progress(const std::string& text);

// Runs command and baseline `repeat` times each, alternating which goes first. A pair that
// changes nothing (`extend`) and is quick goes on for up to 15 runs or 3 seconds, so that the
// best of its runs is not one lucky or unlucky moment of a shared machine.
template <typename Command, typename Baseline>
void Pair(Row& row, int repeat, Command command, Baseline baseline, bool extend = false) {
  const double start = Now();
  for (int i = 0; i < repeat || (extend && i < 15 && Now() - start < 3.0); ++i) {
    if (i % 2 == 0) {
      row.baseline_.Take(baseline(i));
      row.command_.Take(command(i));
    } else {
      row.command_.Take(command(i));
      row.baseline_.Take(baseline(i));
    }
  }
  Progress("  " + row.command + ": " + std::to_string(row.command_.seconds * 1000) + " ms, baseline " +
           std::to_string(row.baseline_.seconds * 1000) + " ms");
}

// Keeps what a command produced (as digests) for the results, and shows it.
void Result(const std::string& text);

// A command's result against what the straightforward version gives: a difference ends the run.
template <typename T>
void Agree(const std::string& what, const T& command, const T& plain) {
  if (!(command == plain)) {
    std::ostringstream s;
    s << what << ": the command gives " << command << ", the straightforward version " << plain;
    throw std::runtime_error(s.str());
  }
}

// FNV-1a over the open drawing's records and sub-lists (from `list` down), to show what a command
// left; over the bytes of files; over a text.
std::uint64_t DrawingDigest(host::ListHandle list, std::uint64_t h = 14695981039346656037ull);
std::uint64_t FilesDigest(const std::vector<std::string>& paths);
std::uint64_t TextDigest(const std::string& text);
std::string Hex(std::uint64_t v);

// IRDM, SYMCOUNT and SCALEDRAWING on a drawing of `size` top-level entities made from the seed.
void DrawingRound(const Options& o, std::size_t size);

// The open drawing's image references as the report collects them, found without the XP's code.
struct ImageRoundData {
  std::vector<std::string> references;      // stored names, in collection order
  std::vector<std::string> uniqueExpanded;  // the distinct names the host expands them to
};
// IRDM on the open drawing (bench_image_report_round.cpp): against the host's parts one by one
// and their sum, against the old baseline, and against the first algorithm.
void ImageReportRound(const Options& o, std::size_t size, std::size_t records, const ImageRoundData& data);
// CN on `size` notes in sub-lists of their own.
void NotesRound(const Options& o, std::size_t size);
// MCN over a folder of drawing files and FindFiles over a tree, both of a number that grows with
// `size`.
void FileRounds(const Options& o, std::size_t size);

}  // namespace bench
