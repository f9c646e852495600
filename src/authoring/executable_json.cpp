// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/executable_json.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace ot::authoring {

namespace {

// Joins the item strings with ", " inside brackets; an empty range prints "[]".
template <class Range, class Item>
std::string list_of(const Range& range, Item item) {
  std::string out = "[";
  bool first = true;
  for (const auto& v : range) {
    if (!first) out += ", ";
    first = false;
    out += item(v);
  }
  return out + "]";
}

std::string number(std::uint64_t v) {
  return std::to_string(v);
}
std::string signed_number(std::int64_t v) {
  return std::to_string(v);
}

std::string catalog_entry(const CatalogEntry& e) {
  std::string out = "{";
  for (const CatalogField& field : kCatalogFields) {
    // The size test puts a separator before every field except the first, which follows the
    // opening brace.
    if (out.size() > 1) out += ", ";
    out += json_quote(field.name) + ": " + number(field.get(e));
  }
  return out + "}";
}

}  // namespace

std::string executable_tables_json(const ExecutableTables& t) {
  // Prints a list of byte values as a flat JSON array of numbers.
  const auto bytes = [](const auto& list) {
    return list_of(list, [](std::uint8_t v) { return number(v); });
  };
  std::string out = "{\n";
  out += "  \"catalog\": [";
  for (std::size_t i = 0; i < t.catalog.size(); ++i) {
    out += (i == 0 ? "\n    " : ",\n    ") + catalog_entry(t.catalog[i]);
  }
  // An empty catalog stays on one line as "[]", while a filled one closes on its own indented
  // line.
  out += t.catalog.empty() ? "],\n" : "\n  ],\n";

  out += "  \"ads_names\": {";
  bool first = true;
  for (const auto& [n, name] : t.ads_names) {
    // JSON keys must be strings, so the ADS numbers are quoted.
    out += (first ? "" : ", ") + json_quote(std::to_string(n)) + ": " + json_quote(name);
    first = false;
  }
  out += "},\n";

  out += "  \"walk_paths\": [";
  for (std::size_t i = 0; i < t.walk_paths.size(); ++i) {
    out += (i == 0 ? "\n    " : ",\n    ") + list_of(t.walk_paths[i], [](const WalkStep& s) {
             return "{\"x\": " + signed_number(s.x) + ", \"y\": " + signed_number(s.y) +
                    ", \"frame\": " + number(s.frame) +
                    ", \"mirrored\": " + (s.mirrored ? "true" : "false") + "}";
           });
  }
  // Unlike the catalog, this always closes on a new line, so an empty list prints "[" then a
  // newline and "  ]".
  out += "\n  ],\n";

  out += "  \"walk_path_info\": " +
         list_of(t.walk_path_info,
                 [](const WalkPathInfo& w) {
                   return "{\"start_heading\": " + number(w.start_heading) +
                          ", \"end_heading\": " + number(w.end_heading) +
                          ", \"end_spot\": " + number(w.end_spot) + "}";
                 }) +
         ",\n";
  out += "  \"arrival_pose_paths\": " + bytes(t.arrival_pose_paths) + ",\n";
  out += "  \"transit_pose_paths\": " + bytes(t.transit_pose_paths) + ",\n";

  out += "  \"walk_routes\": {";
  first = true;
  for (const auto& [key, words] : t.walk_routes) {
    // A pair key (3, 7) becomes the string "3,7".
    out += (first ? "" : ", ") +
           json_quote(std::to_string(key.first) + "," + std::to_string(key.second)) + ": " +
           list_of(words, [](std::uint16_t w) { return number(w); });
    first = false;
  }
  out += "},\n";

  // The three sea sprite lists at indexes 0 to 2 are keyed "1" to "3".
  out += "  \"sea_sprites\": {\"1\": " + bytes(t.sea_sprites[0]) +
         ", \"2\": " + bytes(t.sea_sprites[1]) + ", \"3\": " + bytes(t.sea_sprites[2]) + "},\n";
  out += "  \"generator_words\": " +
         list_of(t.generator_words, [](std::uint16_t w) { return number(w); }) + ",\n";
  out += "  \"generator_positions\": " +
         list_of(t.generator_positions, [](std::uint16_t w) { return number(w); }) + ",\n";

  out += "  \"sounds\": {";
  first = true;
  for (const auto& [n, samples] : t.sounds) {
    // Only each sound's sample count is printed, not its data.
    out += (first ? "" : ", ") + json_quote(std::to_string(n)) + ": " + number(samples->size());
    first = false;
  }
  // The last member takes no trailing comma, keeping the output valid JSON.
  out += "}\n}\n";
  return out;
}

namespace {

// The members that pack rewrites, and the one it takes from elsewhere.
constexpr std::string_view kCatalog = "catalog";
constexpr std::string_view kAdsNames = "ads_names";
constexpr std::string_view kSounds = "sounds";

// The path of the first place where `a` and `b` differ, if they do.
std::optional<std::string> first_difference(const Json& a, const Json& b, const std::string& path) {
  // Different kinds differ right here, and ruling this out lets each branch below dereference b's
  // accessor of the same kind.
  if (a.value.index() != b.value.index()) return path;
  if (const Json::Array* x = a.array()) {
    const Json::Array& y = *b.array();
    const std::size_t common = std::min(x->size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
      auto d = first_difference((*x)[i], y[i], path + "[" + std::to_string(i) + "]");
      if (d) return d;
    }
    // With lengths 3 and 5 the difference is reported at path[3], the first index past the shorter
    // list.
    if (x->size() != y.size()) return path + "[" + std::to_string(common) + "]";
    return std::nullopt;
  }
  if (const Json::Object* x = a.object()) {
    const Json::Object& y = *b.object();
    for (const auto& [key, value] : *x) {
      const auto other = y.find(key);
      if (other == y.end()) return path + "." + key;
      if (auto d = first_difference(value, other->second, path + "." + key)) return d;
    }
    // A second pass is needed because the first only catches keys that a has and b lacks.
    for (const auto& [key, value] : y) {
      if (!x->contains(key)) return path + "." + key;
    }
    return std::nullopt;
  }
  if (const bool* x = a.boolean()) return *x == *b.boolean() ? std::nullopt : std::optional(path);
  if (const double* x = a.number()) return *x == *b.number() ? std::nullopt : std::optional(path);
  if (const std::string* x = a.string()) {
    return *x == *b.string() ? std::nullopt : std::optional(path);
  }
  return std::nullopt;  // both null
}

// Every member but the catalog, the ADS names and the sounds must be as `base` prints it.
std::expected<void, std::string> check_fixed_tables(const Json::Object& doc,
                                                    const ExecutableTables& base) {
  // Printing base and parsing the result back gives values of the same kind as the edited
  // document, so both are compared as parsed JSON, with numbers as doubles.
  const auto printed = parse_json(executable_tables_json(base));
  const Json::Object& fixed = *printed->object();
  const auto rewritten = [](std::string_view key) {
    return key == kCatalog || key == kAdsNames || key == kSounds;
  };
  // Unknown member names are rejected first, before any table is compared.
  for (const auto& [key, value] : doc) {
    if (!rewritten(key) && !fixed.contains(key)) {
      return std::unexpected(json_quote(key) + " is not one of the executable's tables");
    }
  }
  for (const auto& [key, value] : fixed) {
    if (rewritten(key)) continue;
    const auto edited = doc.find(key);
    if (edited == doc.end()) return std::unexpected(key + " is missing");
    // The message names the exact place, for example walk_paths[2][0].x, rather than just the
    // table.
    if (const auto path = first_difference(edited->second, value, key)) {
      return std::unexpected(*path + " cannot be changed: pack rewrites only " +
                             std::string(kCatalog) + " and " + std::string(kAdsNames));
    }
  }
  return {};
}

std::expected<CatalogEntry, std::string> catalog_entry_from_json(const Json& item,
                                                                 const std::string& path) {
  // Unknown keys are rejected before fields are read, so a misspelt field is reported as unknown
  // rather than only as missing.
  OT_TRY(const Json::Object* members, json_object(item, path));
  for (const auto& member : *members) {
    const std::string& key = member.first;
    const bool known = std::any_of(std::begin(kCatalogFields), std::end(kCatalogFields),
                                   [&](const CatalogField& field) { return field.name == key; });
    if (!known) return std::unexpected(path + "." + key + " is not a field of a catalog entry");
  }
  CatalogEntry entry;
  for (const CatalogField& field : kCatalogFields) {
    OT_TRY(const Json* value, json_member(item, path, field.name));
    // Each value is range-checked against that field's own maximum before being stored.
    OT_TRY(const std::uint32_t v,
           json_uint(*value, path + "." + std::string(field.name), field.max()));
    field.set(entry, v);
  }
  return entry;
}

// An ADS number as a key: decimal digits as the printer writes them, from 1 to 255.
std::optional<int> ads_number(std::string_view key) {
  // A leading zero is rejected so each number has one spelling: "07" and "0" both fail, as do keys
  // over three characters.
  if (key.empty() || key.size() > 3 || key.front() == '0') return std::nullopt;
  int n = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // Three digits can reach 999, so the upper bound is checked separately.
  if (n > 255) return std::nullopt;
  return n;
}

}  // namespace

std::expected<ExecutableEdits, std::string> executable_edits_from_json(
    const Json& doc, const ExecutableTables& base) {
  OT_TRY(const Json::Object* members, json_object(doc, "the document"));
  // The fixed tables are checked before anything is read, so an edit to them fails before the
  // catalog is parsed.
  OT_CHECK(check_fixed_tables(*members, base));

  ExecutableEdits edits;
  OT_TRY(const Json* catalog, json_member(doc, "", kCatalog));
  OT_TRY(const Json::Array* items, json_array(*catalog, kCatalog));
  // Entries keep their document order, and an error names the failing index, for example
  // catalog[4].
  for (std::size_t i = 0; i < items->size(); ++i) {
    OT_TRY(const CatalogEntry entry,
           catalog_entry_from_json((*items)[i],
                                   std::string(kCatalog) + "[" + std::to_string(i) + "]"));
    edits.catalog.push_back(entry);
  }

  OT_TRY(const Json* names_member, json_member(doc, "", kAdsNames));
  OT_TRY(const Json::Object* names, json_object(*names_member, kAdsNames));
  for (const auto& [key, value] : *names) {
    const auto number = ads_number(key);
    if (!number) {
      return std::unexpected(std::string(kAdsNames) + " key " + json_quote(key) +
                             " must be a number from 1 to 255");
    }
    OT_TRY(std::string name, json_text(value, std::string(kAdsNames) + "." + key));
    edits.ads_names.emplace(*number, std::move(name));
  }
  // The sounds member passes the checks but is not read into the edits.
  return edits;
}

}  // namespace ot::authoring
