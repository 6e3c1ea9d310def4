/*
 * Finds the running executable through the /proc/self/exe link, falling back to a file named
 * "program" in the current directory when the link cannot be read.
 */
#include "fs/program_location.h"

#include <filesystem>
#include <system_error>

namespace plat::fs::program {

namespace {

std::filesystem::path executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() / "program" : path;
}

}  // namespace

std::string directory() { return executable().parent_path().string(); }
std::string name() { return executable().filename().string(); }

}  // namespace plat::fs::program
