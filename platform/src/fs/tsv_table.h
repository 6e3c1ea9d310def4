#pragma once
// Reading the bundles' tables: UTF-8 lines "key<TAB>value" with "\t", "\n", "\\" escapes.
// Blank lines and lines starting with '#' are skipped, as are lines without a tab.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plat::fs::tsv {

std::map<std::string, std::string> parse(std::string_view text);
// The table in the file, none when the file cannot be read.
std::optional<std::map<std::string, std::string>> read(const std::string& path);

}  // namespace plat::fs::tsv
