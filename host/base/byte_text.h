// host/base: what every folder of the stand-in uses and that uses nothing of them: host texts as
// bytes, and the host's own allocations that may fail.
//
// Host texts are bytes in the host's code page; the transcript and the drawing files show byte b
// as the character U+00bb. Utf8ToBytes reads such characters back; any other byte stays as it is,
// and `firstNonByte` (when given) is set to where the first of those stands, or npos.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

std::string BytesToUtf8(const std::string& bytes);
std::string Utf8ToBytes(std::string_view text, std::size_t* firstNonByte = nullptr);

}  // namespace standin
