#include "image_report/addon_matcher.h"

#include <algorithm>

#include "image_report/image_report.h"

namespace xp {

AddonMatcher::AddonMatcher(const AddonTable& table) : nodes_(1) {
  for (std::size_t addon = 0; addon < table.size(); ++addon)
    for (const std::string& prefix : table[addon].prefixes) {
      int node = 0;
      for (char c : prefix) {
        const unsigned char folded = FoldAscii(static_cast<unsigned char>(c));
        int next = Child(node, folded);
        if (next < 0) {
          next = static_cast<int>(nodes_.size());
          Node child;
          child.byte = folded;
          child.nextSibling = nodes_[node].firstChild;
          nodes_.push_back(child);
          nodes_[node].firstChild = next;
        }
        node = next;
      }
      // Entries are visited in table order, so the later add-on of two with the same prefix
      // keeps the node, as ClassifyImage, which tries the last entry first, would credit it.
      nodes_[node].claimant = static_cast<int>(addon);
    }
}

int AddonMatcher::Child(int node, unsigned char byte) const {
  for (int child = nodes_[node].firstChild; child >= 0; child = nodes_[child].nextSibling)
    if (nodes_[child].byte == byte) return child;
  return -1;
}

int AddonMatcher::Claimant(std::string_view fileName) const {
  // Every prefix that begins the name ends at a node on the name's own path from the root; the
  // claimant is the latest add-on among those nodes.
  int node = 0;
  int claimant = nodes_[0].claimant;
  for (char c : fileName) {
    node = Child(node, FoldAscii(static_cast<unsigned char>(c)));
    if (node < 0) break;
    claimant = std::max(claimant, nodes_[node].claimant);
  }
  return claimant;
}

bool AddonMatcher::Classify(std::string_view fileName, AddonTable& table) const {
  const int claimant = Claimant(fileName);
  if (claimant < 0) return false;
  AddonEntry& entry = table[static_cast<std::size_t>(claimant)];
  entry.used = true;
  entry.files.emplace_back(fileName);
  return true;
}

}  // namespace xp
