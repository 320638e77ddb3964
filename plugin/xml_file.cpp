#include "plugin/xml_file.h"

#include <cstdio>
#include <memory>
#include <new>

namespace xp {

bool LoadXmlFile(tinyxml2::XMLDocument& document, const char* path) {
  // Opened here rather than by tinyxml2, whose own LoadFile(path) would leave the file open when
  // an allocation inside it fails.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return false;
  try {
    return document.LoadFile(file.get()) == tinyxml2::XML_SUCCESS;
  } catch (const std::bad_alloc&) {
    document.Clear();
    return false;
  }
}

}  // namespace xp
