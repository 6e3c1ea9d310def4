#include <plat/fs/library_data.h>

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>

#include "fs/program_location.h"

namespace plat::fs::library_data {

namespace {

namespace stdfs = std::filesystem;

const char code_anchor = 0;

// The directory of the shared object that holds this code, or of the program when the library
// was linked into it (the loader names the program by an empty string).
stdfs::path code_directory() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(&code_anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    std::error_code error;
    auto file = stdfs::canonical(map->l_name, error);
    if (!error) return file.parent_path();
  }
  return program::directory();
}

std::string find_directory() {
  const stdfs::path start = code_directory();
  const stdfs::path data = stdfs::path("share") / "molk_zuzo";
  for (stdfs::path dir = start;; dir = dir.parent_path()) {
    std::error_code error;
    if (stdfs::is_directory(dir / data, error)) return (dir / data).string();
    if (dir == dir.root_path() || dir.empty()) break;
  }
  return (start.parent_path() / data).string();
}

}  // namespace

const std::string& directory() {
  static const std::string found = find_directory();
  return found;
}

std::string resources_directory() { return directory() + "/resources"; }
std::string models_directory() { return directory() + "/models"; }

}  // namespace plat::fs::library_data
