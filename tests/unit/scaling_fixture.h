// A fresh open drawing with no undo marks, the identity matrix and the scale factor as at load,
// and float32 oracles for the scaled values.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/api/transform.h"
#include "host/api/undo.h"
#include "host/session/host_root.h"
#include "plugin/commands.h"
#include "scaling/scale_drawing.h"
#include "unit/host_fixture.h"

inline std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float FromBits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// A float32 times a float32 is exact in double; the one rounding is the store to float32.
inline float Product(float v, float f) { return static_cast<float>(static_cast<double>(v) * static_cast<double>(f)); }
// The double quotient rounded to float32 is the correctly rounded float32 quotient (53 >= 2*24+2).
inline float Quotient(float v, float f) { return static_cast<float>(static_cast<double>(v) / static_cast<double>(f)); }

inline float ReadFloat(const unsigned char* at) {
  float f;
  std::memcpy(&f, at, sizeof f);
  return f;
}
inline void WriteFloat(unsigned char* at, float f) { std::memcpy(at, &f, sizeof f); }

class ScalingTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    xp::scaleFactor = 1.0f;
  }
  void TearDown() override {
    standin::UndoHistory::Get().Clear();
    HostTest::TearDown();
  }

  // Runs SCALEDRAWING with one answer to its prompt (nullopt cancels).
  void RunScale(std::optional<std::string> answer) { Run(xp::ScaleDrawing, {answer}, "SCALEDRAWING"); }

  // Every record of the open drawing, sub-lists depth first, and the fill style table.
  struct DrawingBytes {
    std::vector<standin::Bytes> records;
    standin::Bytes fillTable;
    bool operator==(const DrawingBytes&) const = default;
  };
  // Failures name the record and the first byte that differs, not two walls of bytes.
  friend void PrintTo(const DrawingBytes& d, std::ostream* os) {
    *os << d.records.size() << " records, fill table of " << d.fillTable.size() << " bytes";
  }
  DrawingBytes Capture() {
    DrawingBytes d;
    std::function<void(host::ListHandle)> walk = [&](host::ListHandle list) {
      for (standin::Record* r : Entities(list)) {
        d.records.push_back(r->memory->Copy());
        if (r->subList) walk(r->subList);
      }
    };
    walk(drawing);
    const auto* table = standin::Host::Get().store.DrawingOf(drawing)->fillTable.get();
    d.fillTable = table->Copy();
    return d;
  }

  static testing::AssertionResult SameDrawing(const DrawingBytes& actual, const DrawingBytes& expected) {
    auto firstDifference = [](const standin::Bytes& a, const standin::Bytes& b) -> std::string {
      if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
      for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "first difference at +" + std::to_string(i);
      return "";
    };
    if (actual.records.size() != expected.records.size())
      return testing::AssertionFailure() << actual.records.size() << " records, expected " << expected.records.size();
    for (std::size_t r = 0; r < actual.records.size(); ++r)
      if (const std::string d = firstDifference(actual.records[r], expected.records[r]); !d.empty())
        return testing::AssertionFailure() << "record " << r << " (kind " << int(expected.records[r][4]) << "): " << d;
    if (const std::string d = firstDifference(actual.fillTable, expected.fillTable); !d.empty())
      return testing::AssertionFailure() << "fill style table: " << d;
    return testing::AssertionSuccess();
  }

  std::size_t UndoMarks() { return standin::UndoHistory::Get().Marks(drawing); }
  const std::vector<const void*>& TransformCalls() { return standin::Transformations::Get().calls; }
  int CmdEnds() { return static_cast<int>(Named("cmdend").size()); }
};
