// The fill style table (information block 7) in the drawing file: its entries typed where a
// typed form rebuilds them, its header and what follows the end word kept as bytes.
#include <algorithm>
#include <cstring>

#include "host/drawings/entity_builders.h"
#include "host/drawings/file_format.h"
#include "host/base/byte_text.h"

namespace standin {
namespace file_format {
namespace {

// Lets FillTableBuilder make a table of one entry and cuts that entry out, so the layout is known
// in one place only. Both encoding and decoding go through here, which is what lets
// EncodeFillEntry prove a form before using it.
Bytes BuildFillEntry(const Doc& e, const std::string& where) {
  if (!e.is_object()) Fail(where, "a fill style must be an object");
  const Doc& typeDoc = Required(e, "type", where);
  if (!typeDoc.is_string()) Fail(where + ".type", "must be a text");
  const std::string& type = typeDoc.get_ref<const std::string&>();
  Bytes table;
  if (type == "raw") {
    // Raw bytes already say everything, so no patch is accepted beside them.
    OnlyKeys(e, {"type", "hex"}, where);
    return FromHex(Required(e, "hex", where), where + ".hex");
  }
  if (type == "bitmap") {
    OnlyKeys(e, {"type", "style", "sizeX", "sizeY", "file", "patch"}, where);
    table = FillTableBuilder()
                .Bitmap(static_cast<std::uint16_t>(Integer(Required(e, "style", where), where + ".style", 0, 0xFFFF)), 0, 0,
                        Text(Required(e, "file", where), where + ".file"))
                .Build();
    // Offsets here count from the start of the one-entry table: its 16-byte header plus 8 puts the
    // bitmap data at +24. The sizes were built as 0 and are now written as bits, so that a NaN
    // pattern survives.
    const std::size_t data = host::fill::kFirstEntry + kBitmapDataOffset;
    PutBits(table, data + host::fill::SizeX::offset, FloatAt(Required(e, "sizeX", where), where + ".sizeX"));
    PutBits(table, data + host::fill::SizeY::offset, FloatAt(Required(e, "sizeY", where), where + ".sizeY"));
  } else if (type == "other") {
    // The least length of 8 matches the shortest entry FillTableProblem accepts.
    OnlyKeys(e, {"type", "kind", "style", "length", "patch"}, where);
    table = FillTableBuilder()
                .Other(static_cast<std::uint8_t>(Integer(Required(e, "kind", where), where + ".kind", 0, 255)),
                       static_cast<std::uint16_t>(Integer(Required(e, "style", where), where + ".style", 0, 0xFFFF)),
                       Size(Required(e, "length", where), where + ".length", 8))
                .Build();
  } else {
    Fail(where + ".type", "unknown fill style type \"" + BytesToUtf8(type) + "\"");
  }
  // Drops the header in front and the 4-byte end word behind. This must come before the patches,
  // whose offsets count from the start of the entry.
  Bytes entry(table.begin() + host::fill::kFirstEntry, table.end() - 4);
  ApplyPatches(e, entry, where);
  return entry;
}

// Tries the bitmap form, then the plain one, and falls back to raw. The entry must come from a
// table that passed FillTableProblem, since the kind and style number are read without a size
// check.
Doc EncodeFillEntry(const Bytes& entry) {
  const std::uint8_t kind = host::fill::Kind::read(entry.data());
  const std::uint16_t style = host::fill::StyleNumber::read(entry.data());
  std::vector<Doc> candidates;
  // The builder puts the data at +8, so a bitmap entry with another data offset is left to the
  // plain form and its patches, or to raw.
  if (kind == host::fill::kBitmap && host::fill::DataOffset::read(entry.data()) == kBitmapDataOffset &&
      entry.size() > kBitmapDataOffset + host::fill::kBitmapFileOffset) {
    const auto file = StoredText(entry, kBitmapDataOffset + host::fill::kBitmapFileOffset, entry.size());
    if (file)
      candidates.push_back(Doc{{"type", "bitmap"},
                               {"style", style},
                               {"sizeX", FloatToDocument(Read<std::uint32_t>(entry, kBitmapDataOffset + host::fill::SizeX::offset))},
                               {"sizeY", FloatToDocument(Read<std::uint32_t>(entry, kBitmapDataOffset + host::fill::SizeY::offset))},
                               {"file", TextDoc(*file)}});
  }
  // Offered for bitmaps too. Taking over the entry's own length lets it serve whenever the
  // remaining bytes need at most eight patches.
  candidates.push_back(Doc{{"type", "other"}, {"kind", kind}, {"style", style}, {"length", entry.size()}});
  for (Doc& c : candidates) {
    try {
      // The form is built twice: first without patches, so that Finish can find what is missing,
      // then with them, to confirm that the document alone gives the entry back.
      if (!Finish(c, BuildFillEntry(c, ""), entry)) continue;
      if (BuildFillEntry(c, "") == entry) return c;
    } catch (const DrawingFormatError&) {
    }
  }
  return Doc{{"type", "raw"}, {"hex", Hex(entry)}};
}

}  // namespace
}  // namespace file_format

using namespace file_format;

// Returns an empty text for a well-formed table, otherwise what is wrong. It walks the entries by
// their length words up to the zero one and does not look at what follows that.
std::string FillTableProblem(const Bytes& block) {
  if (block.size() < host::fill::kFirstEntry + 4) return "the fill style table holds at least its 16-byte header and an end word";
  std::size_t at = host::fill::kFirstEntry;
  for (;;) {
    // The length word itself must fit before it is read. `at` never passes the end, because an
    // entry that would run past it is refused below.
    if (at + 4 > block.size()) return "the fill style entries run to the end of the table without an end word";
    const std::uint32_t length = host::fill::Length::read(block.data() + at);
    if (length == 0) return "";
    const std::string entry = "the fill style entry at +" + std::to_string(at);
    if (length < 8) return entry + " is shorter than 8 bytes";
    // Written as a subtraction so that a huge length word cannot overflow the sum where size_t has
    // 32 bits.
    if (length > block.size() - at) return entry + " runs past the end of the table";
    if (host::fill::Kind::read(block.data() + at) == host::fill::kBitmap) {
      // The data offset is signed and may lead backwards, hence the signed arithmetic. For an
      // entry at +16 with offset 8 the data is at +24.
      const long data = static_cast<long>(at) + host::fill::DataOffset::read(block.data() + at);
      const std::size_t end = at + length;
      const long file = data + static_cast<long>(host::fill::kBitmapFileOffset);
      // The order matters: the search for the NUL runs only once the name is known to start inside
      // the block and before the entry's end.
      if (data < 0 || file >= static_cast<long>(end) || !std::memchr(block.data() + file, 0, end - file))
        return entry + " is a bitmap fill without a terminated file name within the entry";
    }
    at += length;
  }
}

// A table that cannot be walked is kept whole as raw bytes. Otherwise the parts equal to the
// decoder's defaults, a zero header and an empty tail, are left out.
DrawingDocument EncodeFillTable(const Bytes& block) {
  if (!FillTableProblem(block).empty()) return Doc{{"raw", Hex(block)}};
  Doc table = Doc::object();
  const Bytes header(block.begin(), block.begin() + host::fill::kFirstEntry);
  if (std::any_of(header.begin(), header.end(), [](unsigned char c) { return c != 0; })) table["header"] = Hex(header);
  Doc entries = Doc::array();
  std::size_t at = host::fill::kFirstEntry;
  // No bounds are checked in this loop; it follows the same chain of lengths that FillTableProblem
  // has just walked to its end word.
  for (std::uint32_t length; (length = host::fill::Length::read(block.data() + at)) != 0; at += length)
    entries.push_back(EncodeFillEntry(Bytes(block.begin() + at, block.begin() + at + length)));
  table["entries"] = entries;
  // `at` stands on the end word, so the tail starts 4 bytes on. It is kept even if it is all
  // zeros, because its length counts.
  if (at + 4 < block.size()) table["tail"] = Hex(block.data() + at + 4, block.size() - at - 4);
  return table;
}

// Puts header, entries, end word and tail together in that order. Without "entries" the result is
// a table with only its end word.
Bytes DecodeFillTable(const DrawingDocument& table) {
  const std::string where = "fillStyles";
  if (!table.is_object()) Fail(where, "must be an object");
  Bytes block;
  if (const Doc* raw = Field(table, "raw")) {
    // Raw bytes stand for the whole table, so other fields beside them would contradict it and are
    // refused.
    OnlyKeys(table, {"raw"}, where);
    block = FromHex(*raw, where + ".raw");
  } else {
    OnlyKeys(table, {"header", "entries", "tail"}, where);
    block.assign(host::fill::kFirstEntry, 0);
    if (const Doc* header = Field(table, "header")) {
      block = FromHex(*header, where + ".header");
      if (block.size() != host::fill::kFirstEntry) Fail(where + ".header", "must be 16 bytes");
    }
    if (const Doc* entries = Field(table, "entries")) {
      if (!entries->is_array()) Fail(where + ".entries", "must be a list");
      for (std::size_t i = 0; i < entries->size(); ++i) {
        const Bytes e = BuildFillEntry((*entries)[i], where + ".entries[" + std::to_string(i) + "]");
        // Checked before the insert, so the block does not outgrow the limit while a long list is
        // read.
        if (block.size() + e.size() > kMaxRecordSize) Fail(where, "more than 16 MiB of fill styles");
        block.insert(block.end(), e.begin(), e.end());
      }
    }
    // The zero length that ends the entries; the document does not list it.
    block.resize(block.size() + 4, 0);
    if (const Doc* tail = Field(table, "tail")) {
      const Bytes t = FromHex(*tail, where + ".tail");
      block.insert(block.end(), t.begin(), t.end());
    }
  }
  // Checked even though the parts were checked one by one: a raw entry or a patch can set any
  // length word. A 24-byte entry whose length is patched to 4, for instance, is caught only here.
  const std::string problem = FillTableProblem(block);
  if (!problem.empty()) Fail(where, problem);
  return block;
}

}  // namespace standin
