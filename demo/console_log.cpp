/*
 * Points the library's console output at a file and reads it back: a caller takes console_end
 * before an action, then reads the whole lines appended after that offset.
 */
#include "console_log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <plat/log/log.h>

namespace molk_demo {
namespace {

std::string& console_path() {
  static std::string& path = *new std::string;
  return path;
}

}  // namespace

plat::base::Status keep_console_in(const std::string& path) {
  if (auto kept = plat::log::write_to_file(path); !kept) return kept;
  console_path() = path;
  return {};
}

uint64_t console_end() {
  std::error_code error;
  const auto size = std::filesystem::file_size(console_path(), error);
  return error ? 0 : size;
}

std::vector<std::string> console_lines_since(uint64_t place) {
  std::vector<std::string> lines;
  std::ifstream in(console_path());
  if (!in.seekg(static_cast<std::streamoff>(place))) return lines;
  // A last line that has no newline yet sets eof, so it is left out until it is complete.
  for (std::string line; std::getline(in, line) && !in.eof();) lines.push_back(line);
  return lines;
}

}  // namespace molk_demo
