// The add-on table: which image file names belong to which add-on product, read afresh from
// "@ImageReport.xml" at the start of every report run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xp {

struct AddonEntry {
  bool used = false;                  // set once a file has been credited to the add-on
  std::string name;                   // the `name` attribute, as shown in the report
  std::vector<std::string> prefixes;  // per prefix element: the raw text, then its backslash form
  std::vector<std::string> files;     // credited file names, in credit order
};

using AddonTable = std::vector<AddonEntry>;

inline constexpr char kImageReportConfigName[] = "@ImageReport.xml";

// The second spelling a prefix also matches: its first character, a backslash, then at most 260
// of its further characters ("abc" gives "a\bc", "x" gives "x\").
std::string BackslashForm(std::string_view prefix);

// Never fails towards the caller: a file that cannot be loaded shows the configuration error and
// gives an empty table.
AddonTable LoadAddonTable();

}  // namespace xp
