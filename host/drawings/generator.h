// Drawings made in the stand-in's DrawingStore from a seed, for the validator, fuzzing and
// benchmarks. The same seed, size and mix always give the same records, byte for byte: the
// generator draws from a std::mt19937 seeded with the seed alone.
//
// Two mixes:
// - mixed: what real drawings hold, and the near misses that commands must tell apart: symbols
//   with flag markers, sub-lists several levels deep, notes whose names are, begin with or
//   nearly match the names commands remove, bitmap fills and fills of other kinds, images,
//   effects named exactly or nearly as the known effects (case, a trailing blank, one letter
//   short), settings records, kind-3 entities on the COAST/SEA layer with byte +7 equal to 78 or
//   not, and plain geometry. Every byte the host's records do not name is 0.
// - fuzz: the same families with random kinds, random tags and sub-kinds, random sizes, random
//   bytes in every byte the records do not name, stored names of 259, 260 and 1,000 characters,
//   names and effect names without a terminator inside their field, fill style tables that are
//   empty or hold kinds nobody knows, and layer tables without the layers commands look up.
//
// In both mixes every record is one the host could hold: at least as long as its kind needs, a
// length word equal to its size, texts the host keeps NUL-terminated (a note's text, an image's
// path, a texture effect's path, a bitmap fill's file name) terminated inside the record, and a
// fill style chain that ends inside its block with each bitmap fill's sizes inside its entry.
// So a fault while a command runs on a generated drawing is the command's, never the drawing's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/drawings/entity_builders.h"
#include "plugin/host_api.h"

namespace standin {

enum class GeneratorMix { Mixed, Fuzz };

struct GeneratorOptions {
  std::uint32_t seed = 1;
  std::size_t size = 200;  // entities at the top level; sub-lists come on top of these
  GeneratorMix mix = GeneratorMix::Mixed;
  int maxDepth = 4;  // sub-lists inside sub-lists, at most this deep
};

struct GeneratedFillEntry {
  std::size_t at = 0;  // offset of the entry in the block
  std::uint32_t length = 0;
  std::uint8_t kind = 0;
  std::int8_t dataOffset = 0;
  std::uint16_t style = 0;
};

struct GeneratedSummary {
  std::size_t records = 0;  // every record, sub-lists included
  std::size_t topLevel = 0;
  int depth = 0;  // deepest sub-list (0: none)
  std::map<std::string, std::size_t> families;  // records per family ("note", "symbol", ...)
  std::vector<GeneratedFillEntry> fillEntries;
  std::map<std::string, std::int32_t> layers;
};

// A new drawing in the store holding what the options ask for; returns its top list.
host::ListHandle GenerateDrawing(DrawingStore& store, const GeneratorOptions& options,
                                 GeneratedSummary* summary = nullptr);

// "SEED", "SEED:SIZE" or "SEED:SIZE:MIX" (MIX is "mixed" or "fuzz"); nothing, with a reason,
// for anything else.
std::optional<GeneratorOptions> ParseGeneratorArgument(const std::string& argument, std::string* why);
std::string GeneratorArgument(const GeneratorOptions& options);

nlohmann::json SummaryJson(const GeneratorOptions& options, const GeneratedSummary& summary);

// Names the generator draws from, for tests that want to know what a drawing may hold.
// (TextureEffectNames, the 4 effects that keep a texture file, is in host/drawings/entity_builders.h.)
const std::vector<std::string>& KnownEffectNames();    // the 17 effects with scaled parameters

}  // namespace standin
