// The host data folder, under which "@" names expand (--data; by default "data" beside fcw32.exe).
// The validator, the benchmark and the tests set it and read it back.
#pragma once

#include <string>

namespace standin {

std::string& DataFolder();

}  // namespace standin
