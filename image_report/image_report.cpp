#include "image_report/image_report.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image_report/addon_matcher.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"

namespace xp {
namespace {

// The unknown and missing references, and those credited to each add-on: pointers into the
// image list, which outlives the report, so that a reference costs no copy of its name.
using Refs = std::vector<const ImageRef*>;

TextWindow gReportWindow(text::kImageReportTitle, ImageReportWindowCallback);

void WriteLine(const char* line) { FormSt(host::kFormTextWindow, text::kReportLine, LineValue(line)); }

// A file line is two spaces and the name; `line` is the buffer every file line of a report
// reuses. A name no file can have (ImageRef::unreachable) is cut so that the line is no longer
// than the longest whole one, and a mark after it says that it was cut: a mark begins with '<',
// which no Windows file name holds.
void WriteFileLine(std::string& line, const ImageRef& file) {
  line.assign(2, ' ');
  if (!file.unreachable) {
    line.append(file.Path());
  } else {
    char mark[48];  // on the stack: the window is open, and the report takes no memory now
    if (file.length >= host::kPathBuffer)
      std::snprintf(mark, sizeof mark, text::kCutNameMark, static_cast<unsigned long>(file.length));
    else
      std::snprintf(mark, sizeof mark, "%s", text::kCutNameNoEnd);
    line.append(file.path, std::min<std::size_t>(file.length, host::kPathBuffer - 1 - std::strlen(mark)));
    line.append(mark);
  }
  WriteLine(line.c_str());
}

void WriteSection(std::string& line, const char* heading, const Refs& files) {
  if (files.empty()) return;
  WriteLine(heading);
  for (const ImageRef* f : files) WriteFileLine(line, *f);
}

// Equal names are the same bytes, so the order among them cannot show: no stable sort needed.
void SortForReport(Refs& refs) {
  std::sort(refs.begin(), refs.end(), [](const ImageRef* a, const ImageRef* b) { return ReportOrder(a->Path(), b->Path()); });
}

}  // namespace

bool ReportOrder(std::string_view a, std::string_view b) {
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));  // unsigned bytes
  return order != 0 ? order < 0 : a.size() < b.size();
}

void WriteImageReport(const ImageList& images, bool detail, AddonTable table, bool associate,
                      std::string* output) {
  const AddonMatcher matcher(table);
  // Asked once per distinct name: a name referenced from many places has one claimant.
  constexpr int kNotAsked = -2;
  std::vector<int> claimants(images.Names(), kNotAsked);
  // The add-on a reference is credited to, or -1: a found file no add-on claims is unknown, and
  // a missing one is credited only with M.
  auto creditOf = [&](const ImageRef& ref) {
    if (!ref.found && !associate) return -1;
    int& claimant = claimants[ref.name];
    if (claimant == kNotAsked) claimant = matcher.Claimant(ref.Path());
    return claimant;
  };

  // Counted first, so that each list is allocated once, at its size: in a host heap that holds
  // a large drawing, every allocation is dear.
  std::size_t unknownCount = 0, missingCount = 0;
  std::vector<std::size_t> creditedFrom(table.size() + 1, 0);  // then: where each add-on's files begin
  for (const ImageRef& ref : images) {
    const int claimant = creditOf(ref);
    if (claimant >= 0) {
      table[static_cast<std::size_t>(claimant)].used = true;
      ++creditedFrom[static_cast<std::size_t>(claimant) + 1];
    }
    if (!ref.found) ++missingCount;
    else if (claimant < 0) ++unknownCount;
  }
  // The files credited to each add-on, in credit order, kept only where the window lists them.
  const bool listCredits = detail && !output;
  Refs credited, unknown, missing;
  unknown.reserve(unknownCount);
  missing.reserve(missingCount);
  if (listCredits) {
    for (std::size_t i = 1; i < creditedFrom.size(); ++i) creditedFrom[i] += creditedFrom[i - 1];
    credited.resize(creditedFrom.back());
  }
  std::vector<std::size_t> next(listCredits ? creditedFrom.begin() : creditedFrom.end(), creditedFrom.end());
  for (const ImageRef& ref : images) {
    const int claimant = creditOf(ref);
    if (listCredits && claimant >= 0) credited[next[static_cast<std::size_t>(claimant)]++] = &ref;
    if (!ref.found) missing.push_back(&ref);
    else if (claimant < 0) unknown.push_back(&ref);
  }
  SortForReport(unknown);
  SortForReport(missing);

  if (output) {
    for (const AddonEntry& entry : table)
      if (entry.used || entry.name == kBaseProductName) *output += entry.name + "\r\n";
    return;
  }

  // Room for the longest file line first: once the window is open, writing the report needs no
  // memory, so a report is never stopped half written.
  std::string line;
  line.reserve(2 + host::kPathBuffer);
  gReportWindow.Open();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].used) continue;
    WriteLine(table[i].name.c_str());
    if (detail)
      for (std::size_t f = creditedFrom[i]; f < creditedFrom[i + 1]; ++f) WriteFileLine(line, *credited[f]);
  }
  WriteSection(line, text::kUnknownHeading, unknown);
  WriteSection(line, text::kMissingHeading, missing);
}

void RefreshReportWindow() {
  TWRcvInit();
  FormSt(host::kFormTextWindow, text::kWindowRefresh);
  TWRcvEnd();
  HelperSetCarry(0);
}

void RunImageReport(bool detail, bool associate, std::string* output) {
  AddonTable table = LoadAddonTable();
  const ImageList usedStyles = CollectUsedFillStyles();
  ImageList images = CollectBitmapFillImages(usedStyles);
  CollectDrawingImages(images);
  CheckImagesExist(images);
  WriteImageReport(images, detail, std::move(table), associate, output);
}  // the table and both lists are released here

}  // namespace xp
