// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver executable's tables as JSON: what the tool's `exe` prints and `unpack` writes,
// and the reader of an edited copy for `pack`, which rewrites only the scene catalog and the ADS
// name table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "assets/exe.h"
#include "authoring/json.h"

namespace ot::authoring {

std::string executable_tables_json(const ExecutableTables& tables);

struct ExecutableEdits {
  std::vector<CatalogEntry> catalog;     // file order
  std::map<int, std::string> ads_names;  // ADS number -> resource name
};

// The catalog and ADS names of a document in the form executable_tables_json prints. Every other
// member must equal `base` (the tables of the executable being rewritten), as an error names:
// "walk_paths[3][0].x cannot be changed: pack rewrites only catalog and ads_names". "sounds" is
// not compared: sounds come from WAVE files.
[[nodiscard]] std::expected<ExecutableEdits, std::string> executable_edits_from_json(
    const Json& doc, const ExecutableTables& base);

}  // namespace ot::authoring
