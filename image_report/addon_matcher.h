// Which add-on claims a file name, answered in one pass over the name instead of one comparison
// per prefix of every add-on: a tree of the case-folded prefixes in which each node knows the
// last add-on (in table order) that has a prefix ending there. The answer is ClassifyImage's:
// the last add-on with any prefix that begins the name, ASCII letters compared without case.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "image_report/addon_table.h"

namespace xp {

class AddonMatcher {
 public:
  // The table's prefixes are read once; the matcher keeps no reference to the table.
  explicit AddonMatcher(const AddonTable& table);

  // Index in the table of the add-on that claims `fileName`, or -1 when none does.
  int Claimant(std::string_view fileName) const;

  // ClassifyImage with the tree: credits `fileName` to its claimant in `table` (the table the
  // matcher was built from) and says whether there was one. The tests hold the tree to
  // ClassifyImage through it; the report asks Claimant and keeps the credited names as views.
  bool Classify(std::string_view fileName, AddonTable& table) const;

 private:
  struct Node {
    int claimant = -1;     // the last add-on with a prefix that ends at this node
    int firstChild = -1;   // children are chained through nextSibling
    int nextSibling = -1;
    unsigned char byte = 0;  // the folded byte that leads here from the parent
  };
  int Child(int node, unsigned char byte) const;
  std::vector<Node> nodes_;  // nodes_[0] is the root: the empty prefix
};

}  // namespace xp
