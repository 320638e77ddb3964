// Host text windows: _TextWin opens one, _FormSt mode 2 writes into the one being filled.
#pragma once

#include <string>

namespace standin {

// Appends text to the window being filled; false when no window takes text now.
bool AppendToTextWindow(const std::string& text);

}  // namespace standin
