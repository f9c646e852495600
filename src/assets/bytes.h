// SPDX-License-Identifier: GPL-3.0-or-later
// The one bounds-checked little-endian reader over data-file bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "assets/data_error.h"

namespace ot {

using Bytes = std::span<const std::uint8_t>;

// Reads an unsigned or signed little-endian integer of sizeof(T) bytes at offset, if it fits.
template <class T>
requires std::is_integral_v<T>
constexpr std::optional<T> peek_le(Bytes bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  std::make_unsigned_t<T> v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    v = static_cast<std::make_unsigned_t<T>>(
        v | (static_cast<std::make_unsigned_t<T>>(bytes[offset + i]) << (8 * i)));
  }
  return static_cast<T>(v);
}

// A cursor over a byte slice: peek, try-read (position unchanged on failure), read (an error on
// a short read), skip.
class ByteReader {
 public:
  // A position past the end leaves nothing to read, not even zero bytes.
  explicit ByteReader(Bytes bytes, std::size_t position = 0) : bytes_(bytes), pos_(position) {}

  [[nodiscard]] std::size_t position() const { return pos_; }
  [[nodiscard]] std::size_t remaining() const {
    return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  }
  [[nodiscard]] bool at_end() const { return remaining() == 0; }
  [[nodiscard]] Bytes bytes() const { return bytes_; }

  template <class T>
  [[nodiscard]] std::optional<T> peek() const {
    return peek_le<T>(bytes_, pos_);
  }

  template <class T>
  [[nodiscard]] std::optional<T> try_read() {
    auto v = peek_le<T>(bytes_, pos_);
    if (v) pos_ += sizeof(T);
    return v;
  }

  template <class T>
  [[nodiscard]] Result<T> read() {
    if (auto v = try_read<T>()) return *v;
    return invalid(std::string(kTruncatedData));
  }

  [[nodiscard]] std::optional<Bytes> try_read_bytes(std::size_t n) {
    if (pos_ > bytes_.size() || remaining() < n) return std::nullopt;
    Bytes out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  [[nodiscard]] Result<Bytes> read_bytes(std::size_t n) {
    if (auto b = try_read_bytes(n)) return *b;
    return invalid(std::string(kTruncatedData));
  }

  [[nodiscard]] Result<void> skip(std::size_t n) {
    if (remaining() < n) return invalid(std::string(kTruncatedData));
    pos_ += n;
    return {};
  }

  // Moves to an offset inside the slice (its end included).
  [[nodiscard]] Result<void> seek(std::size_t position) {
    if (position > bytes_.size()) return invalid(std::string(kTruncatedData));
    pos_ = position;
    return {};
  }

  // The bytes up to the next zero byte, which is passed over too; without one, nothing (the
  // position unchanged).
  [[nodiscard]] std::optional<Bytes> try_read_until_zero() {
    for (std::size_t i = pos_; i < bytes_.size(); ++i) {
      if (bytes_[i] == 0) {
        Bytes out = bytes_.subspan(pos_, i - pos_);
        pos_ = i + 1;
        return out;
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] Result<Bytes> read_until_zero() {
    if (auto b = try_read_until_zero()) return *b;
    return invalid(std::string(kTruncatedData));
  }

  // The bytes up to the next zero byte, which is passed over too, or else the rest: the text of a
  // field whose terminator is left out when the text fills it.
  Bytes read_until_zero_or_end() {
    if (auto b = try_read_until_zero()) return *b;
    const Bytes rest = bytes_.last(remaining());
    pos_ += rest.size();
    return rest;
  }

 private:
  Bytes bytes_;
  std::size_t pos_;
};

// True when the bytes at `offset` spell `text` (false when they run past the end).
inline bool has_text(Bytes bytes, std::size_t offset, std::string_view text) {
  const auto part = ByteReader(bytes, offset).try_read_bytes(text.size());
  return part && std::equal(part->begin(), part->end(), text.begin(), [](std::uint8_t b, char c) {
           return b == static_cast<std::uint8_t>(c);
         });
}

}  // namespace ot
