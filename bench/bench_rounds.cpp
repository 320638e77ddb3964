/*
 * Holds the rows and results that the rounds collect for the final tables, and reduces drawings,
 * files and texts to 64-bit digests, so that two outcomes can be compared and printed as short hex
 * numbers.
 */
#include "bench/bench_rounds.h"

#include <cstdio>

#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"

namespace bench {

std::vector<Row> gRows;
std::vector<std::string> gResults;

// An empty set of names means that every command is wanted.
bool Wanted(const Options& o, const std::string& command) { return o.only.empty() || o.only.count(command); }

void Progress(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void Result(const std::string& text) {
  gResults.push_back(text);
  Progress("  " + text);
}

std::uint64_t DrawingDigest(host::ListHandle list, std::uint64_t h) {
  standin::DrawingStore& store = standin::Host::Get().store;
  auto mix = [&h](const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (standin::Record* r : store.Entities(list)) {
    mix(r->data(), r->size());
    // The running hash goes into the sub-list and comes back, so nested records count at the place
    // of their parent.
    if (r->subList) h = DrawingDigest(r->subList, h);
  }
  return h;
}

std::uint64_t FilesDigest(const std::vector<std::string>& paths) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::string& p : paths) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    // A file that cannot be opened leaves the digest as it was.
    if (!f) continue;
    for (int c; (c = std::fgetc(f)) != EOF;) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::fclose(f);
  }
  return h;
}

std::uint64_t TextDigest(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string Hex(std::uint64_t v) {
  char text[24];
  // Zeros fill up to 16 digits: 255 becomes 00000000000000ff.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace bench
