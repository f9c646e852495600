// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/json.h"

#include "authoring/json.h"

namespace ot::test {

namespace {

// The product's reader, seen through accessors that throw, which keep the checks short.
Json convert(const authoring::Json& in) {
  // Recurses through the reader's variant: arrays and objects are rebuilt entry by entry, each
  // child converted the same way. Every other alternative (null, bool, number, string) is wrapped
  // as it is, which compiles only while the test Json's variant holds each of those types too.
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, authoring::Json::Array>) {
          Json::Array out;
          for (const auto& item : v) out.push_back(convert(item));
          return Json{std::move(out)};
        } else if constexpr (std::is_same_v<T, authoring::Json::Object>) {
          Json::Object out;
          for (const auto& [key, item] : v) out.emplace(key, convert(item));
          return Json{std::move(out)};
        } else {
          return Json{v};
        }
      },
      in.value);
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) {
  const auto parsed = authoring::parse_json(text);
  // A document the reader rejects comes back as nullopt, without any conversion.
  if (!parsed) return std::nullopt;
  return convert(*parsed);
}

}  // namespace ot::test
