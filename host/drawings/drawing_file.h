// The stand-in's drawing files: a readable JSON document of typed entities that loads back to
// exactly the bytes that were saved (host/README.md, "Drawing files", describes the format).
//
// Every entity is written in the most readable form that rebuilds its record byte for byte: a
// typed form (note, symbol, marker, settings, image, effect, other special entity, plain
// geometry) with its header fields and, where a few bytes differ from what the typed form
// builds, a short list of byte patches; any record that no typed form rebuilds is written raw,
// as hex. Each choice is checked by rebuilding the record from what was written.
//
// Reading is strict: anything that is not a drawing of this format, or that holds a record the
// host could not hold (shorter than its kind needs, a length word that is not its size, a fill
// style chain that runs off its block), is refused as a whole with a reason, and nothing of it
// reaches the drawing store.
//
// The parts: drawing_file.cpp (the document, its text, the files), file_records.cpp (entity
// records), file_fill_table.cpp (the fill style table), file_fields.cpp (scalars, fields, patches).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/drawings/drawing_store.h"

namespace standin {

// Keys keep the order they are written in, so that a saved file reads type first.
using DrawingDocument = nlohmann::ordered_json;

// A drawing apart from the store: records with their sub-lists, the fill style table (block 7)
// and the layer table.
struct FileEntity {
  FileEntity() = default;
  FileEntity(Bytes record, bool subList = false, std::vector<FileEntity> contents = {})
      : bytes(std::move(record)), hasSubList(subList), children(std::move(contents)) {}
  Bytes bytes;
  bool hasSubList = false;
  std::vector<FileEntity> children;
  bool operator==(const FileEntity&) const = default;
};

struct DrawingImage {
  std::vector<FileEntity> entities;
  Bytes fillTable = EmptyFillTable();
  std::map<std::string, std::int32_t> layers;
  bool operator==(const DrawingImage&) const = default;
};

struct DrawingFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Sub-lists nest no deeper than this in a file.
constexpr int kMaxFileDepth = 64;
// Layer numbers of the layer table: what fits an entity's 16-bit layer field, 0 and up.
constexpr std::int32_t kMaxLayerNumber = 32767;

DrawingDocument EncodeDrawing(const DrawingImage& drawing);
DrawingImage DecodeDrawing(const DrawingDocument& document);  // throws DrawingFormatError

// One record without its sub-list, and back (the decoded record is checked like a loaded one).
DrawingDocument EncodeRecord(const Bytes& record);
Bytes DecodeRecord(const DrawingDocument& entity);  // throws DrawingFormatError
DrawingDocument EncodeFillTable(const Bytes& block);
Bytes DecodeFillTable(const DrawingDocument& table);  // throws DrawingFormatError

// Why the host could not hold this record or fill style table; empty when it can.
std::string RecordProblem(const Bytes& record);
std::string FillTableProblem(const Bytes& block);

// A float32, given by its bits, as the document keeps it (a number that reads back to the same
// bits, "inf"/"-inf", or the bit pattern for a NaN), and back. Bits, not float values, go in and
// out: an x87 float return would quiet a signalling NaN on the way.
DrawingDocument FloatToDocument(std::uint32_t bits);
std::uint32_t FloatFromDocument(const DrawingDocument& value);  // throws DrawingFormatError
// A number of the document as a drawing file writes it: for a float's number, the float's
// shortest decimal (the JSON library's own writer may add digits that change nothing).
std::string NumberText(double value);

// The text of a saved file (UTF-8, host bytes 128 to 255 shown as U+0080 to U+00FF).
std::string SerializeDrawing(const DrawingDocument& document);
// Such a text back in host bytes (for the readable transcript, which shows bytes itself).
std::string SerializedToHostBytes(const std::string& text);
// Parses and decodes; nothing when the text is not a drawing of this format (`why` says why).
std::optional<DrawingImage> ParseDrawing(const std::string& text, std::string* why);

// Store side.
DrawingImage CaptureDrawing(DrawingStore& store, host::ListHandle top);
// A new drawing in the store holding `drawing`; `loaded` marks it as DLLoad's.
host::ListHandle InstallDrawing(DrawingStore& store, const DrawingImage& drawing, const std::string& path, bool loaded);
// The same, letting go of each record's bytes in `drawing` as the store takes it.
host::ListHandle InstallDrawing(DrawingStore& store, DrawingImage&& drawing, const std::string& path, bool loaded);

// Files. Reading never changes the store when it fails; writing goes to a temporary file in the
// target's folder that then replaces the target, so the target is either as it was or complete.
std::optional<DrawingImage> ReadDrawingFile(const std::string& path, std::string* why);
bool WriteDrawingFile(const DrawingImage& drawing, const std::string& path, std::string* why);
// The drawing of the store whose top list is `top`, written from the store a top-level entity at
// a time, with no copy of the drawing and no text of the whole file in memory.
bool WriteStoreDrawingFile(DrawingStore& store, host::ListHandle top, const std::string& path, std::string* why);

}  // namespace standin
