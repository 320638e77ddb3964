// A host record as a bounded view: its address and its size, in the spirit of a span. Every read
// and write of a field past the common header goes through a view, so it is checked against the
// record's own end here rather than trusted: a field that does not lie wholly inside the record
// reads as nothing and is not written.
//
// Offsets are counted from the view's origin, which is the record's start unless the view was
// moved (Shifted) to data that the record places at an offset of its own, as a fill style entry
// does with its signed data offset. The bounds stay the record's either way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "plugin/host_api.h"

namespace xp {

template <typename Byte>
class BasicRecordView {
  static_assert(sizeof(Byte) == 1);

 public:
  using Pointer = std::conditional_t<std::is_const_v<Byte>, const void*, void*>;

  BasicRecordView(Pointer record, std::size_t size) : begin_(static_cast<Byte*>(record)), size_(size) {}

  // A view that may write, seen as one that only reads.
  template <typename Other>
    requires(std::is_const_v<Byte> && std::is_same_v<Other, std::remove_const_t<Byte>>)
  BasicRecordView(const BasicRecordView<Other>& other) : begin_(other.begin_), size_(other.size_), origin_(other.origin_) {}

  std::size_t size() const { return size_; }
  Byte* begin() const { return begin_; }

  // True when the `width` bytes at `offset` from the origin lie inside the record.
  bool Holds(std::ptrdiff_t offset, std::size_t width) const { return Place(offset, width).has_value(); }

  template <typename T>
  std::optional<T> ReadAt(std::ptrdiff_t offset) const {
    const auto at = Place(offset, sizeof(T));
    if (!at) return std::nullopt;
    T value;
    std::memcpy(&value, begin_ + *at, sizeof value);
    return value;
  }

  // Writes nothing, and says so, when the value would not lie inside the record.
  template <typename T>
  bool WriteAt(std::ptrdiff_t offset, T value) const requires(!std::is_const_v<Byte>) {
    const auto at = Place(offset, sizeof(T));
    if (!at) return false;
    std::memcpy(begin_ + *at, &value, sizeof value);
    return true;
  }

  // The typed fields of plugin/host_api.h, read and written through the view.
  template <typename Field>
  std::optional<typename Field::type> Read() const {
    return ReadAt<typename Field::type>(static_cast<std::ptrdiff_t>(Field::offset));
  }
  template <typename Field>
  bool Write(typename Field::type value) const requires(!std::is_const_v<Byte>) {
    return WriteAt(static_cast<std::ptrdiff_t>(Field::offset), value);
  }

  // The `count` bytes at `offset`, or nothing when they do not all lie inside the record.
  std::optional<std::string_view> BytesAt(std::ptrdiff_t offset, std::size_t count) const {
    const auto at = Place(offset, count);
    if (!at) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(begin_ + *at), count);
  }
  // Writes `text` and a NUL after it at `offset`; nothing when they do not all fit the record.
  bool WriteTextAt(std::ptrdiff_t offset, std::string_view text) const requires(!std::is_const_v<Byte>) {
    const auto at = Place(offset, text.size() + 1);
    if (!at) return false;
    std::memcpy(begin_ + *at, text.data(), text.size());
    begin_[*at + text.size()] = 0;
    return true;
  }

  // The text at `offset`, up to its NUL, looking at no more than `width` bytes and never past the
  // record's end: the bytes up to the NUL, or all of them when there is none within reach.
  // Nothing when the text's first byte lies outside the record.
  std::optional<std::string_view> TextUpTo(std::ptrdiff_t offset, std::size_t width) const {
    const auto at = Place(offset, 1);
    if (!at) return std::nullopt;
    const std::size_t room = std::min(width, size_ - *at);
    const char* text = reinterpret_cast<const char*>(begin_ + *at);
    const void* nul = std::memchr(text, 0, room);
    return std::string_view(text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : room);
  }

  // The NUL-terminated text at `offset` whose terminator lies within `width` bytes and inside
  // the record; nothing for any other.
  std::optional<std::string_view> TerminatedText(std::ptrdiff_t offset, std::size_t width) const {
    const auto at = Place(offset, 1);
    if (!at) return std::nullopt;
    const std::size_t room = std::min(width, size_ - *at);
    const char* text = reinterpret_cast<const char*>(begin_ + *at);
    const void* nul = std::memchr(text, 0, room);
    if (!nul) return std::nullopt;
    return std::string_view(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text));
  }

  // A text field of plugin/host_api.h: up to its NUL, within the field and the record.
  template <typename Text>
  std::optional<std::string_view> ReadText() const {
    return TextUpTo(static_cast<std::ptrdiff_t>(Text::offset), Text::width);
  }
  // Writes `text` and its NUL into a text field; nothing when they do not fit the field, or the
  // field does not lie inside the record. Bytes after the NUL stay as they were.
  template <typename Text>
  bool WriteText(std::string_view text) const requires(!std::is_const_v<Byte>) {
    return text.size() + 1 <= Text::width && WriteTextAt(static_cast<std::ptrdiff_t>(Text::offset), text);
  }

  // The same record with its origin moved by `by` bytes (which may be negative).
  BasicRecordView Shifted(std::ptrdiff_t by) const {
    BasicRecordView v = *this;
    v.origin_ += by;
    return v;
  }
  // The same origin, with the record's first `count` bytes out of reach.
  BasicRecordView WithoutFirst(std::size_t count) const {
    BasicRecordView v = *this;
    const std::size_t cut = std::min(count, size_);
    v.begin_ += cut;
    v.size_ -= cut;
    v.origin_ -= static_cast<std::ptrdiff_t>(cut);
    return v;
  }

 private:
  template <typename>
  friend class BasicRecordView;

  // Index into [begin_, begin_ + size_) of `width` bytes at `offset` from the origin, or nothing
  // when they do not all lie inside.
  std::optional<std::size_t> Place(std::ptrdiff_t offset, std::size_t width) const {
    const std::ptrdiff_t at = origin_ + offset;
    if (at < 0 || width > size_ || static_cast<std::size_t>(at) > size_ - width) return std::nullopt;
    return static_cast<std::size_t>(at);
  }

  Byte* begin_;
  std::size_t size_;
  std::ptrdiff_t origin_ = 0;  // offset of the origin from begin_
};

using RecordView = BasicRecordView<unsigned char>;
using ConstRecordView = BasicRecordView<const unsigned char>;

// An entity record, the one way the library reads and writes one: the fields of the common header,
// which every record holds, through the accessors here; everything after it through the bounded
// view of the record's own `length` bytes (Read, Write and the rest above), so that a body field
// the record does not hold reads as nothing and is not written.
template <typename Byte>
class BasicEntityView : public BasicRecordView<Byte> {
  using Base = BasicRecordView<Byte>;

 public:
  using typename Base::Pointer;

  // The walks hand the library bare addresses; each is seen through a view from the start.
  BasicEntityView(Pointer entity) : Base(entity, host::entity::Length::read(entity)) {}

  // A view that may write, seen as one that only reads.
  template <typename Other>
    requires(std::is_const_v<Byte> && std::is_same_v<Other, std::remove_const_t<Byte>>)
  BasicEntityView(const BasicEntityView<Other>& other) : Base(other) {}

  // The record's address, for the host calls that take the entity.
  Pointer address() const { return this->begin(); }

  std::uint8_t kind() const { return host::entity::Kind::read(this->begin()); }
  std::uint8_t byte7() const { return host::entity::Byte7::read(this->begin()); }
  std::int16_t layer() const { return host::entity::Layer::read(this->begin()); }
  std::int16_t fillStyle() const { return host::entity::FillStyle::read(this->begin()); }
  void setLayer(std::int16_t layer) const requires(!std::is_const_v<Byte>) {
    host::entity::Layer::write(this->begin(), layer);
  }
};

using EntityView = BasicEntityView<unsigned char>;
using ConstEntityView = BasicEntityView<const unsigned char>;

}  // namespace xp
