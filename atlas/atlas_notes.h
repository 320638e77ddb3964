// AN: the notes an atlas map carries, written afresh over whatever the template, the start-up
// macros or an earlier run left.
#pragma once

#include <cstddef>
#include <string_view>

#include "drawing/notes.h"

namespace xp {

// Scheme and host of the atlas web site (scheme://host, no trailing slash), set at build time
// through the CMake cache variable XPTOOLS_ATLAS_SITE_ADDRESS.
inline constexpr char atlasSiteAddress[] = XPTOOLS_ATLAS_SITE_ADDRESS;

namespace atlas_detail {
constexpr bool IsSiteAddress(std::string_view a) {
  const std::size_t scheme = a.find("://");
  return scheme != std::string_view::npos && scheme > 0 && a.size() > scheme + 3 && a.back() != '/';
}
}  // namespace atlas_detail
static_assert(atlas_detail::IsSiteAddress(atlasSiteAddress),
              "XPTOOLS_ATLAS_SITE_ADDRESS must be scheme://host without a slash at its end");

// The text of the "Copyright" note: four lines, each ending in CR LF.
inline constexpr char kAtlasLicenceNotice[] =
    "This map is licenced for personal use only.\r\n"
    "All rights belong to the original author.\r\n"
    "\r\n"
    "See " XPTOOLS_ATLAS_SITE_ADDRESS "/License for details.\r\n";
static_assert(sizeof kAtlasLicenceNotice - 1 == 117 + sizeof atlasSiteAddress - 1);

// The notes AN appends, in order; the text of "Products Required" comes from the image report.
inline constexpr char kContactNote[] = "Contact Information";
inline constexpr char kCopyrightNote[] = "Copyright";
inline constexpr char kDescriptionNote[] = "Description";
inline constexpr char kProductsNote[] = "Products Required";

// Notes whose names begin with one of these words are removed, at any depth, before the atlas
// notes are written: the four AN writes, and what templates and start-up macros leave.
// "OnOpenMacro" is not among them: the drawing keeps its opening macro.
inline constexpr std::string_view kAtlasRemovalWords[] = {
    "Resize", "Template", "OnNewMacro", kCopyrightNote, kDescriptionNote, kProductsNote, kContactNote, "Map Style"};
inline constexpr NoteWords kAtlasNoteWords{kAtlasRemovalWords, std::size(kAtlasRemovalWords)};

// The removal walk's callback; it walks sub-lists itself.
inline constexpr const WalkFn& RemoveAtlasNotes = RemoveNotesCallback<kAtlasNoteWords>;

}  // namespace xp
