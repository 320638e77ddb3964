#include "module_manager/installed_modules.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <tinyxml2.h>

#include "plugin/host_texts.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "plugin/xml_file.h"
#include "startup_macros/find_files.h"

namespace xp {
namespace {

constexpr char kModulePattern[] = "@System\\ModuleManager\\Installed\\*.module";

// A text longer than its field is cut short at the field's size, keeping its first bytes and the
// NUL: a user still sees the beginning of a long name or description, and nothing else of the
// record is touched. Bytes are copied as they are; the texts are in the host's code page.
template <std::size_t N>
void CopyText(char (&field)[N], const char* text) {
  const std::size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// The text of the container's first child element `name`: its first child node when that is
// text. A container without such an element gives no text, so the field stays empty (version 0)
// and the module is still listed: a description file that lacks, say, its update addresses is
// still an installed module.
// XMLElement::GetText would look past leading comments; a comment first means no text here.
const char* ElementText(const tinyxml2::XMLNode* container, const char* name) {
  const tinyxml2::XMLElement* element = container->FirstChildElement(name);
  if (!element) return nullptr;
  const tinyxml2::XMLNode* first = element->FirstChild();
  return first && first->ToText() ? first->Value() : nullptr;
}

// "%d": leading whitespace, an optional sign, decimal digits, up to the first other character; no
// number gives 0. The runtime's conversion holds a number beyond the 32-bit range at its nearest
// end.
std::int32_t VersionNumber(const char* text) {
  int value = 0;
  if (std::sscanf(text, "%d", &value) != 1) return 0;
  return value;
}

}  // namespace

std::vector<ModuleInfo>& InstalledModules() {
  static std::vector<ModuleInfo> modules;
  return modules;
}

namespace {

// Appends the record of one description file; false when the file does not load.
bool ReadModule(const std::string& path, std::vector<ModuleInfo>& modules) {
  ModuleInfo info;
  std::memset(&info, 0, sizeof info);
  tinyxml2::XMLDocument document;
  if (!LoadXmlFile(document, path.c_str())) return false;
  // The document's first node, whatever it is. A declaration or comment in front of the
  // element has no child elements, so such a file gives a record with every field empty.
  if (const tinyxml2::XMLNode* container = document.FirstChild()) {
    if (const char* t = ElementText(container, "name")) CopyText(info.name, t);
    if (const char* t = ElementText(container, "description")) CopyText(info.description, t);
    if (const char* t = ElementText(container, "version")) info.version = VersionNumber(t);
    if (const char* t = ElementText(container, "updateurl")) CopyText(info.updateurl, t);
    if (const char* t = ElementText(container, "updatecheckurl")) CopyText(info.updatecheckurl, t);
  }
  modules.push_back(info);
  return true;
}

}  // namespace

void LoadInstalledModules() {
  char pattern[host::kPathBuffer];
  std::vector<std::string> paths;
  FindFiles(paths, false, FullFileName(kModulePattern, pattern));

  std::vector<ModuleInfo>& modules = InstalledModules();
  modules.clear();
  for (const std::string& path : paths) {
    // A file whose record finds no room (memory runs out while it is read or kept) is one that
    // cannot be loaded, like a broken one: its message, and the other files are still read.
    bool loaded = false;
    try {
      loaded = ReadModule(path, modules);
    } catch (const std::bad_alloc&) {
    }
    if (!loaded) ShowError(text::kModuleLoadError);
  }
}

}  // namespace xp
