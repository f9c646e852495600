// SPDX-License-Identifier: GPL-3.0-or-later
// A small JSON reader for the files people edit: the unpacked data set's manifest and the
// executable's tables. Errors name the line; the accessors name the value's path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "std_expected.h"

namespace ot::authoring {

struct Json {
  using Array = std::vector<Json>;
  using Object = std::map<std::string, Json>;  // a later duplicate key replaces an earlier one
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

  const Array* array() const { return std::get_if<Array>(&value); }
  const Object* object() const { return std::get_if<Object>(&value); }
  const std::string* string() const { return std::get_if<std::string>(&value); }
  const double* number() const { return std::get_if<double>(&value); }
  const bool* boolean() const { return std::get_if<bool>(&value); }
  // The member `key` of an object, or nullptr.
  const Json* find(std::string_view key) const;
};

// "line N: what is wrong".
[[nodiscard]] std::expected<Json, std::string> parse_json(std::string_view text);

// Typed access for readers of a document, each naming the value's path in its error, such as
// "catalog[3].weight must be a whole number from 0 to 255".
[[nodiscard]] std::expected<std::uint32_t, std::string> json_uint(const Json& value,
                                                                  std::string_view path,
                                                                  std::uint32_t max);
[[nodiscard]] std::expected<std::string, std::string> json_text(const Json& value,
                                                                std::string_view path);
[[nodiscard]] std::expected<const Json::Array*, std::string> json_array(const Json& value,
                                                                        std::string_view path);
[[nodiscard]] std::expected<const Json::Object*, std::string> json_object(const Json& value,
                                                                          std::string_view path);
// The member `key` of an object; "PATH.KEY is missing" when it is not there.
[[nodiscard]] std::expected<const Json*, std::string> json_member(const Json& object,
                                                                  std::string_view path,
                                                                  std::string_view key);

// A JSON string literal: quotes, backslash escapes, control characters as \u00XX.
std::string json_quote(std::string_view text);

}  // namespace ot::authoring
