// Shared by the fuzz targets whose input is a few text fields, one a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The first `count` lines of `input` (missing ones empty); what follows
// them is left in `rest`.
inline std::vector<std::string> Fields(std::string_view input, size_t count,
                                       std::string_view* rest) {
  std::vector<std::string> fields;
  while (fields.size() < count) {
    size_t lf = input.find('\n');
    if (lf == std::string_view::npos) lf = input.size();
    fields.emplace_back(input.substr(0, lf));
    input.remove_prefix(lf < input.size() ? lf + 1 : lf);
  }
  *rest = input;
  return fields;
}
