#include "image_report/image_report.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "image_report/addon_matcher.h"
#include "plugin/barrier.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"

namespace xp {
namespace {

// The unknown and missing names, as views of the image list's paths: the list outlives the
// report, and a reference costs no copy of its name.
using Names = std::vector<std::string_view>;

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
// reuses.
void WriteFileLine(std::string& line, std::string_view file) {
  line.assign(2, ' ');
  line.append(file);
  WriteLine(line.c_str());
}

void WriteSection(std::string& line, const char* heading, const Names& files) {
  if (files.empty()) return;
  WriteLine(heading);
  for (std::string_view f : files) WriteFileLine(line, f);
}

void SortForReport(Names& names) { std::stable_sort(names.begin(), names.end(), ReportOrder); }

}  // namespace

bool ReportOrder(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

void WriteImageReport(const ImageList& images, bool detail, AddonTable table, bool associate,
                      std::string* output) {
  Names unknown, missing;
  const AddonMatcher matcher(table);
  for (const ImageRef& ref : images) {
    if (ref.found) {
      if (!matcher.Classify(ref.path, table)) unknown.emplace_back(ref.path);
    } else {
      missing.emplace_back(ref.path);
      if (associate) matcher.Classify(ref.path, table);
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
  for (const AddonEntry& entry : table) {
    if (!entry.used) continue;
    WriteLine(entry.name.c_str());
    if (detail)
      for (const std::string& f : entry.files) WriteFileLine(line, f);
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
