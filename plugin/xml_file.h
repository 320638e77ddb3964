// Loading an XML file with tinyxml2, for the image report's configuration and the module
// description files.
#pragma once

#include <tinyxml2.h>

namespace xp {

// Loads `path` into `document` (default settings). False when the file cannot be opened, read or
// parsed, and also when it is too large to be held in memory: tinyxml2 reads the whole file into
// one buffer before it parses, and a file that does not fit is one that cannot be loaded. The
// file is closed on every way out.
bool LoadXmlFile(tinyxml2::XMLDocument& document, const char* path);

}  // namespace xp
