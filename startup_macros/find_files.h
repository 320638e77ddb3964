#pragma once

#include <string>
#include <vector>

namespace xp {

// Appends to `paths` every file matching `pattern` (folder, backslash, mask), and with `recurse`
// those of the sub-folders too, depth first in the file system's order. Names beginning with a
// full stop are left out. Reports nothing: no match and no folder alike add no paths.
void FindFiles(std::vector<std::string>& paths, bool recurse, std::string pattern);

}  // namespace xp
