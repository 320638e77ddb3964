#include "image_report/image_report.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image_report/addon_matcher.h"
#include "plugin/barrier.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"

namespace xp {
namespace {

// The unknown and missing references, and those credited to each add-on: pointers into the
// image list, which outlives the report, so that a reference costs no copy of its name.
using Refs = std::vector<const ImageRef*>;

// The host may read the record, and call its callback, after _TextWin has returned, so the
// record lives as long as the library.
host::TextWinRecord* ReportWindowRecord() {
  static host::TextWinRecord record = [] {
    host::TextWinRecord r{};
    r.size.set(sizeof r);
    r.title.set(text::kImageReportTitle);
    r.callback.set(&ImageReportWindowCallback);
    for (const host::TextWinWord& w : host::kTextWinWords) (r.*w.field).set(w.value);
    for (const host::TextWinFloat& f : host::kTextWinFloats) (r.*f.field).set(std::bit_cast<float>(f.bits));
    return r;
  }();
  return &record;
}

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

void SortForReport(Refs& refs) {
  std::stable_sort(refs.begin(), refs.end(), [](const ImageRef* a, const ImageRef* b) { return ReportOrder(a->Path(), b->Path()); });
}

}  // namespace

bool ReportOrder(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

void WriteImageReport(const ImageList& images, bool detail, AddonTable table, bool associate,
                      std::string* output) {
  Refs unknown, missing;
  // The files credited to each add-on, kept only where the window lists them.
  const bool listCredits = detail && !output;
  std::vector<Refs> credited(listCredits ? table.size() : 0);
  const AddonMatcher matcher(table);
  auto credit = [&](const ImageRef& ref) {
    const int claimant = matcher.Claimant(ref.Path());
    if (claimant < 0) return false;
    table[static_cast<std::size_t>(claimant)].used = true;
    if (listCredits) credited[static_cast<std::size_t>(claimant)].push_back(&ref);
    return true;
  };
  for (const ImageRef& ref : images) {
    if (ref.found) {
      if (!credit(ref)) unknown.push_back(&ref);
    } else {
      missing.push_back(&ref);
      if (associate) credit(ref);
    }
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
  _TextWin(ReportWindowRecord());
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].used) continue;
    WriteLine(table[i].name.c_str());
    if (detail)
      for (const ImageRef* f : credited[i]) WriteFileLine(line, *f);
  }
  WriteSection(line, text::kUnknownHeading, unknown);
  WriteSection(line, text::kMissingHeading, missing);
}

void XP_HOSTCALL ImageReportWindowCallback() {
  // Called by the host after the command has ended, so a stop is named as the library's.
  Contained(Stopping(host::CommandHandler{}), 0, [] {
    TWRcvInit();
    FormSt(host::kFormTextWindow, text::kWindowRefresh);
    TWRcvEnd();
    HelperSetCarry(0);
    return 0;
  });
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
