/*
 * Parses tab-separated key/value tables into a sorted map, one entry per line.
 */
#include "fs/tsv_table.h"

#include <plat/fs/files.h>

namespace plat::fs::tsv {

namespace {

std::string unescape(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash before any other character, or at the field's end, is kept literally.
    if (field[i] == '\\' && i + 1 < field.size()) {
      const char next = field[i + 1];
      if (next == 't' || next == 'n' || next == '\\') {
        text.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : '\\');
        ++i;
        continue;
      }
    }
    text.push_back(field[i]);
  }
  return text;
}

}  // namespace

std::map<std::string, std::string> parse(std::string_view text) {
  std::map<std::string, std::string> table;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no newline; an npos end consumes the rest of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Drops a CR so files with CRLF endings parse the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Only the first tab splits, so later tabs belong to the value.
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    // A repeated key keeps the value from its last line.
    table.insert_or_assign(unescape(line.substr(0, tab)), unescape(line.substr(tab + 1)));
  }
  return table;
}

std::optional<std::map<std::string, std::string>> read(const std::string& path) {
  auto data = read_file(path);
  if (!data) return std::nullopt;
  return parse(data->as_chars());
}

}  // namespace plat::fs::tsv
