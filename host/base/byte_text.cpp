/*
 * Converts between single bytes and the UTF-8 form of U+0000 to U+00FF, at most two bytes each.
 */
#include "host/base/byte_text.h"

namespace standin {

std::string BytesToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes C3
      // A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToBytes(std::string_view text, std::size_t* firstNonByte) {
  if (firstNonByte) *firstNonByte = std::string_view::npos;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only C2 and C3 lead U+0080 to U+00FF; one at the very end of the text is kept as a plain
    // byte.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      if (c >= 0x80 && firstNonByte && *firstNonByte == std::string_view::npos) *firstNonByte = i;
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace standin
