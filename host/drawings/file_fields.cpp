/*
 * Turns single values of a drawing document into checked bytes and back: integers, hex strings,
 * host texts and float32 bit patterns, plus the patches that let a typed form rebuild a record
 * exactly. Readers take a value and its path, and a bad value ends in Fail, which throws with that
 * path in front. What Hex, TextDoc and FloatToDocument write is read back by FromHex, Text and
 * FloatFromDocument. When encoding, Finish compares a rebuilt form with the wanted bytes and notes
 * the differences; when decoding, ApplyPatches writes them over the built bytes again.
 */
#include "host/drawings/file_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "host/base/byte_text.h"

namespace standin {
namespace file_format {

// Never returns, so code after a failed check can rely on the checked condition without an else.
// An empty `where` leaves the message without a prefix.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw DrawingFormatError(where.empty() ? what : where + ": " + what);
}

// ---------------------------------------------------------------------------------------------
// Scalars.

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes digits of either case, with no prefix and no spaces; an empty string gives no bytes. The
// size is checked before the buffer is allocated, so an overlong text costs no memory here.
Bytes FromHex(const Doc& v, const std::string& where) {
  if (!v.is_string()) Fail(where, "hex bytes must be a string");
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() % 2) Fail(where, "hex bytes must have an even number of digits");
  if (s.size() / 2 > kMaxRecordSize) Fail(where, "more bytes than a record can hold");
  Bytes out(s.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    // HexDigit gives -1 for a character that is no digit, so both halves are tested before they
    // are combined.
    if (hi < 0 || lo < 0) Fail(where, "not a hex digit in \"" + s.substr(2 * i, 2) + "\"");
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

// `digits` is a least width, not a limit: 0x12 with 4 gives "0x0012", while 0x12345 with 4 keeps
// its five digits.
std::string HexNumber(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, static_cast<unsigned>(v));
  return buf;
}

// Bounds are inclusive and `hi` must not be negative, since the unsigned branch compares against
// it as an unsigned number. A number with a fraction part in the document, even 3.0, is refused.
std::int64_t Integer(const Doc& v, const std::string& where, std::int64_t lo, std::int64_t hi,
                     bool hexAllowed) {
  std::int64_t n = 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared while still unsigned: a value above the int64 range would turn negative in the cast
    // below and be reported wrongly, or even pass a negative `lo`.
    if (u > static_cast<std::uint64_t>(hi)) Fail(where, "must be at most " + std::to_string(hi));
    n = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else if (hexAllowed && v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // Ten characters are the prefix and 8 digits, so `n` ends at 0xFFFFFFFF at most and cannot
    // overflow.
    if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
      Fail(where, "must be a number or a text 0x followed by 1 to 8 hex digits");
    for (std::size_t i = 2; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) Fail(where, "not a hex number: \"" + s + "\"");
      n = n * 16 + d;
    }
  } else {
    Fail(where, hexAllowed ? "must be an integer or a text 0x..." : "must be an integer");
  }
  if (n < lo || n > hi) Fail(where, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  return n;
}

std::string Text(const Doc& v, const std::string& where) {
  if (!v.is_string()) Fail(where, "must be a text");
  const std::string& s = v.get_ref<const std::string&>();
  // Used below as a position in `s`, or npos when no character is beyond a byte. As npos is the
  // largest value, the one comparison also holds when there is no U+0000 or no such character.
  std::size_t nonByte;
  std::string bytes = Utf8ToBytes(s, &nonByte);
  // Whichever comes first in the text is the one reported.
  if (s.find('\0') < nonByte) Fail(where, "a host text cannot hold the character U+0000");
  if (nonByte != std::string::npos) Fail(where, "a host text holds bytes: characters beyond U+00FF have no byte");
  return bytes;
}

Doc TextDoc(const std::string& bytes) { return BytesToUtf8(bytes); }

// An offset at or past the end gives nothing, and `limit` is cut to what the record holds, so
// callers may pass b.size() to mean "up to the end". Bytes after the NUL are not part of the
// result; Finish has to patch them if the builder leaves something else there.
std::optional<std::string> StoredText(const Bytes& b, std::size_t offset, std::size_t limit) {
  if (offset >= b.size()) return std::nullopt;
  const std::size_t n = std::min(limit, b.size() - offset);
  const void* nul = std::memchr(b.data() + offset, 0, n);
  if (!nul) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(b.data() + offset), static_cast<const unsigned char*>(nul) - (b.data() + offset));
}

// Points into `object`, so it lives no longer than that. A field present with the value null is
// still found, and then fails its reader's type check instead of counting as absent.
const Doc* Field(const Doc& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Doc& Required(const Doc& object, const char* key, const std::string& where) {
  const Doc* v = Field(object, key);
  if (!v) Fail(where, std::string("\"") + key + "\" is missing");
  return *v;
}

// Without this a misspelled optional field would be ignored and its default taken silently.
void OnlyKeys(const Doc& object, std::initializer_list<const char*> keys, const std::string& where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) Fail(where, "unknown field \"" + BytesToUtf8(it.key()) + "\"");
  }
}

// `lowest` is the caller's guarantee that the fixed fields a builder writes fit into the record.
std::size_t Size(const Doc& v, const std::string& where, std::size_t lowest) {
  return static_cast<std::size_t>(Integer(v, where, static_cast<std::int64_t>(lowest), kMaxRecordSize));
}

std::uint32_t FloatAt(const Doc& v, const std::string& where) {
  try {
    return FloatFromDocument(v);
  } catch (const DrawingFormatError& e) {
    // FloatFromDocument knows no place in the document, so its message is thrown again with one.
    Fail(where, e.what());
  }
}

// The range is not checked: offset + 4 must lie within `b`.
void PutBits(Bytes& b, std::size_t offset, std::uint32_t bits) { std::memcpy(b.data() + offset, &bits, 4); }
void PutBits(float& f, std::uint32_t bits) { std::memcpy(&f, &bits, 4); }

// ---------------------------------------------------------------------------------------------
// Patches.

namespace {

// A typed form with more differing stretches than this is written raw instead.
constexpr std::size_t kMaxPatches = 8;
// Differing bytes closer than this are one patch.
constexpr std::size_t kPatchGap = 4;

using Patches = std::vector<std::pair<std::size_t, Bytes>>;

// Lists the stretches where `built` differs from `wanted`; both must have the same size, which
// Finish checks first. With differences at 10, 12 and 20, the single equal byte at 11 is
// swallowed, giving 3 bytes at 10, and the run of equal bytes from 13 on ends that patch, so 20
// starts a second one.
std::optional<Patches> Diff(const Bytes& built, const Bytes& wanted) {
  Patches patches;
  std::size_t i = 0;
  while (i < wanted.size()) {
    if (built[i] == wanted[i]) {
      ++i;
      continue;
    }
    // `end` is one past the last differing byte seen, so the equal bytes that close a stretch stay
    // out of the patch.
    std::size_t end = i + 1, same = 0;
    for (std::size_t j = end; j < wanted.size() && same < kPatchGap; ++j) {
      if (built[j] == wanted[j]) {
        ++same;
      } else {
        same = 0;
        end = j + 1;
      }
    }
    // Reached only when one more stretch is found, so exactly eight patches are still accepted.
    if (patches.size() == kMaxPatches) return std::nullopt;
    patches.emplace_back(i, Bytes(wanted.begin() + i, wanted.begin() + end));
    i = end;
  }
  return patches;
}

Doc PatchDoc(const Patches& patches) {
  Doc list = Doc::array();
  for (const auto& [at, bytes] : patches) list.push_back(Doc{{"at", at}, {"hex", Hex(bytes)}});
  return list;
}

}  // namespace

// Patches overwrite bytes in list order, so a later one wins where two overlap. They cannot
// lengthen or shorten the record.
void ApplyPatches(const Doc& object, Bytes& b, const std::string& where) {
  const Doc* list = Field(object, "patch");
  if (!list) return;
  if (!list->is_array()) Fail(where + ".patch", "must be a list");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string at = where + ".patch[" + std::to_string(i) + "]";
    const Doc& p = (*list)[i];
    if (!p.is_object()) Fail(at, "must be an object {\"at\": offset, \"hex\": bytes}");
    OnlyKeys(p, {"at", "hex"}, at);
    const auto offset = static_cast<std::size_t>(Integer(Required(p, "at", at), at + ".at", 0, kMaxRecordSize));
    const Bytes bytes = FromHex(Required(p, "hex", at), at + ".hex");
    // Both terms are at most 16 MiB, so the sum cannot wrap around.
    if (offset + bytes.size() > b.size())
      Fail(at, "reaches past the end of the " + std::to_string(b.size()) + " bytes it patches");
    std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
  }
}

// On false the candidate is unchanged and the caller goes on to its next form. Sizes must agree
// because a patch cannot change the length; a form that rebuilds the bytes exactly gets no "patch"
// field.
bool Finish(Doc& candidate, const Bytes& built, const Bytes& wanted) {
  if (built.size() != wanted.size()) return false;
  const std::optional<Patches> patches = Diff(built, wanted);
  if (!patches) return false;
  if (!patches->empty()) candidate["patch"] = PatchDoc(*patches);
  return true;
}

}  // namespace file_format

// ---------------------------------------------------------------------------------------------
// Floats.

using file_format::HexDigit;
using file_format::HexNumber;

DrawingDocument FloatToDocument(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  // A NaN has many bit patterns, and a decimal or a word would lose which one it was. Eight digits
  // is the one length FloatFromDocument accepts.
  if (std::isnan(value)) return HexNumber(bits, 8);
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The document keeps a number as a double: the double of the shortest decimal that reads back
  // as exactly this float, which NumberText writes out again as that decimal.
  // A reader takes the decimal as a double first and then the float, so the shortest decimal is
  // checked that way too; where rounding twice would land on the float beside it, a longer one.
  char text[48];
  // One byte is held back for the NUL that strtod needs, since to_chars writes none. For the float
  // nearest to 0.1 this gives "1e-01", so the document shows 0.1 and not 0.10000000149011612.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific);
  *r.ptr = '\0';
  const double shortest = std::strtod(text, nullptr);
  // Bits are compared, not values, so that -0.0 is not taken for 0.0.
  if (std::bit_cast<std::uint32_t>(static_cast<float>(shortest)) == bits) return shortest;
  // Counting up finds the shortest that works; nine significant digits are enough to tell any two
  // float32 values apart.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    const double d = std::strtod(text, nullptr);
    if (std::bit_cast<std::uint32_t>(static_cast<float>(d)) == bits) return d;
  }
  return static_cast<double>(value);
}

namespace {

// The shortest decimal of a double that came from a float32 (see FloatToDocument) is that float's
// shortest decimal; any other double gets its own.
std::string ShortestScientific(double d) {
  char text[48];
  const float f = static_cast<float>(d);
  std::to_chars_result r = std::to_chars(text, text + sizeof text, f, std::chars_format::scientific);
  // Reading the float's decimal back tells whether `d` is such a double: 0.1 passes, while a
  // double with digits beyond that decimal fails and is written with its own.
  if (std::strtod(std::string(text, r.ptr).c_str(), nullptr) != d)
    r = std::to_chars(text, text + sizeof text, d, std::chars_format::scientific);
  return std::string(text, r.ptr);
}

}  // namespace

// Laid out as the JSON library lays out its own numbers (a ".0" for a whole number, plain digits
// from 1e-4 to below 1e15, two exponent digits at least), so that files written before keep
// their text.
std::string NumberText(double d) {
  // JSON has no number for these; FloatToDocument turns a float's infinities and NaNs into texts
  // before they can get here.
  if (!std::isfinite(d)) return "null";
  const std::string s = ShortestScientific(d);  // [-]d[.ddd]e(+|-)XX
  const bool negative = s[0] == '-';
  const std::size_t e = s.find('e');
  std::string digits;
  for (std::size_t i = negative; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  const int k = static_cast<int>(digits.size());
  // Three cases by `k` and `n`: 100 is "1e+02", k 1 and n 3, and gets two zeros to give "100.0";
  // 1234.5 has k 5 and n 4 and is split into "1234.5"; 0.05 has n -1 and gets one zero after "0."
  // first.
  const int n = std::atoi(s.c_str() + e + 1) + 1;  // the decimal point's place after the first digit
  constexpr int kMinExp = -4, kMaxExp = 15;
  std::string out = negative ? "-" : "";
  if (k <= n && n <= kMaxExp) {
    out += digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
  } else if (0 < n && n <= kMaxExp) {
    out += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  } else if (kMinExp < n && n <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    // Taken from 1e15 up and below 1e-4: digits "15" with n -6 give "1.5e-07", the exponent padded
    // to two digits.
    out += digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e";
    const int exponent = n - 1;
    out += exponent < 0 ? "-" : "+";
    const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
    out += (magnitude.size() < 2 ? "0" : "") + magnitude;
  }
  return out;
}

std::uint32_t FloatFromDocument(const DrawingDocument& value) {
  if (value.is_number()) {
    const double d = value.get<double>();
    // Up to half a step above the largest float still rounds to it; from there on it would be
    // infinite, which a number in the document never means.
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;
    if (!std::isfinite(d) || std::fabs(d) >= kRoundsToInfinity)
      throw DrawingFormatError("the number " + value.dump() + " is beyond the range of a float32");
    constexpr float kMax = std::numeric_limits<float>::max();
    // Converting a double beyond the float range is undefined in C++, so values between the
    // largest float and the limit above are clamped, which is also what rounding to nearest would
    // give.
    const float f = d > kMax ? kMax : d < -kMax ? -kMax : static_cast<float>(d);
    return std::bit_cast<std::uint32_t>(f);
  }
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s == "inf") return 0x7f800000u;
    if (s == "-inf") return 0xff800000u;
    // Takes any bit pattern, not just a NaN: "0x3f800000" is 1.0. The x must be lower case, as
    // HexNumber writes it.
    if (s.size() == 10 && s[0] == '0' && s[1] == 'x') {
      std::uint32_t bits = 0;
      bool ok = true;
      for (std::size_t i = 2; i < 10; ++i) {
        const int d = HexDigit(s[i]);
        ok = ok && d >= 0;
        // A bad digit counts as 0 here only to keep the arithmetic defined; `ok` then discards the
        // result and the text ends in the error below.
        bits = bits * 16 + static_cast<std::uint32_t>(std::max(d, 0));
      }
      if (ok) return bits;
    }
  }
  throw DrawingFormatError("a float32 is a number, \"inf\", \"-inf\" or its bit pattern \"0x\" and 8 hex digits, not " + value.dump());
}

}  // namespace standin
