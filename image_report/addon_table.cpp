#include "image_report/addon_table.h"

#include <tinyxml2.h>

#include "plugin/host_api.h"
#include "plugin/host_texts.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "plugin/xml_file.h"

namespace xp {
namespace {

// The backslash form keeps no more than this many characters after the first one.
constexpr std::size_t kBackslashFormTail = 260;

// The prefix text, or nothing for a prefix element that cannot take part in matching. The text
// has to be the element's first child. An element with no first child (white space alone makes
// none), one that begins with a comment or an element, or one whose text is empty (an empty
// character-data section) is skipped: an empty prefix would be the start of every file name and
// claim every image for its add-on, and text found after something else is not a prefix as
// written. (XMLElement::GetText would step over a leading comment, so the first child is taken
// directly.)
const char* PrefixText(const tinyxml2::XMLElement& prefix) {
  const tinyxml2::XMLNode* first = prefix.FirstChild();
  const tinyxml2::XMLText* text = first ? first->ToText() : nullptr;
  return text && *text->Value() ? text->Value() : nullptr;
}

AddonEntry ReadAddon(const tinyxml2::XMLElement& addon, const char* name) {
  AddonEntry entry;
  entry.name = name;
  for (const tinyxml2::XMLElement* p = addon.FirstChildElement("prefix"); p; p = p->NextSiblingElement("prefix")) {
    const char* text = PrefixText(*p);
    if (!text) continue;
    entry.prefixes.emplace_back(text);
    entry.prefixes.push_back(BackslashForm(text));
  }
  return entry;
}

}  // namespace

std::string BackslashForm(std::string_view prefix) {
  if (prefix.empty()) return {};
  std::string form(1, prefix[0]);
  form += '\\';
  form += prefix.substr(1, kBackslashFormTail);
  return form;
}

AddonTable LoadAddonTable() {
  char path[host::kPathBuffer];
  tinyxml2::XMLDocument document;  // default settings: entities decoded, whitespace kept
  if (!LoadXmlFile(document, FullFileName(kImageReportConfigName, path))) {
    ShowError(text::kImageReportConfigError);
    return {};
  }
  // The first node is the container whatever it is: a declaration or a comment ahead of the
  // element has no child elements, and the table is then empty without a message.
  const tinyxml2::XMLNode* container = document.FirstChild();
  AddonTable table;
  if (!container) return table;
  for (const tinyxml2::XMLElement* addon = container->FirstChildElement("addon"); addon;
       addon = addon->NextSiblingElement("addon")) {
    // An add-on is known to the user by its name alone: without one (or with an empty one) it
    // could only show as a blank line, or credit files to nothing visible. Such an element is
    // skipped, so that the files its prefixes would take are listed under "Unknown:" instead.
    const char* name = addon->Attribute("name");
    if (!name || !*name) continue;
    table.push_back(ReadAddon(*addon, name));
  }
  return table;
}

}  // namespace xp
