#pragma once

#include <string>
#include <vector>

namespace xp {

// Appends to `paths` every file matching `pattern` (folder, backslash, mask), and with `recurse`
// those of the sub-folders too, depth first in the file system's order. Names beginning with a
// full stop are left out. Reports nothing: no match and no folder alike add no paths.
//
// With `recurse`, each folder is searched at most once, told apart by where it really lies
// (links resolved), not by its name: a link back to a folder of the tree is not searched again.
// A sub-folder that really lies outside the pattern's folder (a link leading out of the tree)
// is not searched at all, nor one whose real location cannot be found.
//
// Paths are in the host's code page. An entry whose name that page cannot spell so that it
// leads back to it (a character the page lacks, which would come out as "?" or as a best-fit
// look-alike; a trailing full stop or blank) is reached through its short name; one without a
// short name that survives is not listed, but added to `unreachable` (when given) as the
// folder part and the name with "?" for what the page lacks, a folder's with a backslash.
void FindFiles(std::vector<std::string>& paths, bool recurse, std::string pattern,
               std::vector<std::string>* unreachable = nullptr);

// Where the file or folder `path` really lies: its full path with every link resolved, as the
// file system gives it for an open handle (in UTF-8, so that names outside the host's code
// page stay apart), or empty when it cannot be opened. Two paths to the same file give the
// same text.
std::string RealLocation(const std::string& path);

// True when the real location `inner` is `outer` or lies below it. Both must come from
// RealLocation, which spells one place one way.
bool RealLocationIsBelow(const std::string& inner, const std::string& outer);

}  // namespace xp
