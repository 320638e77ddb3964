// The straightforward classifier: every prefix of every add-on tried in turn. The report itself
// classifies through an AddonMatcher; the tests hold the matcher to this. It has a file of its
// own so that the DLL, which never calls it, does not link it.
#include "image_report/image_report.h"

namespace xp {
namespace {

bool BeginsWithFolded(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(name[i])) != FoldAscii(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

}  // namespace

bool ClassifyImage(std::string_view fileName, AddonTable& table) {
  for (auto entry = table.rbegin(); entry != table.rend(); ++entry)
    for (const std::string& prefix : entry->prefixes)
      if (BeginsWithFolded(fileName, prefix)) {
        entry->used = true;
        entry->files.emplace_back(fileName);
        return true;
      }
  return false;
}

}  // namespace xp
