#pragma once

#include <optional>
#include <string>
#include <vector>

namespace xp {

// Pieces of text between separators, empty pieces kept: always one more than separators.
std::vector<std::string> SplitString(const char* text, char separator);

// The atlas export name for a drawing's file name, or nothing when it would not fit the
// 260-byte buffers (259 characters at most).
std::optional<std::string> ComposeExportFileName(const char* drawingFileName);

}  // namespace xp
