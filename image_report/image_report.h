// The image report: which add-on products the open drawing depends on, and which referenced
// image files are unknown or missing. Shown in the "Image Report" text window, or handed back as
// the list of product names (text mode).
#pragma once

#include <string>
#include <string_view>

#include "image_report/addon_table.h"
#include "image_report/image_refs.h"
#include "plugin/host_api.h"

namespace xp {

// The product every CC3+ map needs; text mode names it whenever the configuration lists it.
inline constexpr std::string_view kBaseProductName = "Campaign Cartographer 3+";

// Locale-free: only the 26 ASCII letters fold; bytes of 128 and above stay as they are.
inline unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Credits `fileName` to the last add-on with a matching prefix (ASCII letters compared without
// case, all other bytes as they are); false when none claims it. It tries every prefix of every
// add-on; the report itself classifies through an AddonMatcher (image_report/addon_matcher.h),
// which gives the same answers in one pass over the name. For the tests: the DLL does not link it.
bool ClassifyImage(std::string_view fileName, AddonTable& table);

// True when `a` sorts before `b`: byte by byte as unsigned values, a prefix before what it begins.
bool ReportOrder(std::string_view a, std::string_view b);

// Classifies, sorts and writes. Without `output` the report goes to a new text window; with it,
// the names of the products the drawing needs are appended to *output and nothing is shown.
void WriteImageReport(const ImageList& images, bool detail, AddonTable table, bool associate,
                      std::string* output);

// The report window's callback, which the host calls to have the window refreshed.
void RefreshReportWindow();
inline constexpr TextWindowFn ImageReportWindowCallback = TextWindowCallback<RefreshReportWindow>;

// One whole run: configuration, collection, existence test, report.
void RunImageReport(bool detail, bool associate, std::string* output);

}  // namespace xp
