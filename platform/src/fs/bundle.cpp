/*
 * Bundles are directories of resources. The main and library bundle directories are chosen first
 * from the simulated state, then from a directory the host set, then from a default, and each call
 * makes a fresh Bundle. Lookups read files under the bundle's path on every call, with no caching:
 * Info.tsv for info, and "<table>.strings.tsv" for localized strings.
 */
#include <plat/fs/bundle.h>

#include <mutex>

#include <plat/fs/files.h>
#include <plat/fs/library_data.h>

#include "fs/program_location.h"
#include "fs/sim_state.h"
#include "fs/tsv_table.h"

namespace plat::fs {

namespace {

// Directories set by the host, guarded by the mutex. The set_* methods write them and chosen reads
// them.
struct HostDirectories {
  std::mutex mutex;
  std::optional<std::string> main;
  std::optional<std::string> library;
};

HostDirectories& host_directories() {
  // Allocated and never deleted, so the object is never destroyed.
  static HostDirectories& h = *new HostDirectories;
  return h;
}

// The simulated choice wins, then the host member picked through the pointer-to-member, then the
// fallback. Callers compute the fallback before the call even when it goes unused.
std::string chosen(const std::optional<std::string>& sim_choice,
                   std::optional<std::string> HostDirectories::*host_choice,
                   const std::string& fallback) {
  if (sim_choice) return *sim_choice;
  std::lock_guard lock(host_directories().mutex);
  if (const auto& dir = host_directories().*host_choice) return *dir;
  return fallback;
}

}  // namespace

std::shared_ptr<Bundle> Bundle::main() {
  return std::make_shared<Bundle>(
      chosen(sim::state::main_bundle(), &HostDirectories::main, program::directory()));
}

std::shared_ptr<Bundle> Bundle::library() {
  // Unless the host says otherwise, the library's resources are those installed beside it.
  return std::make_shared<Bundle>(chosen(sim::state::library_bundle(), &HostDirectories::library,
                                         library_data::resources_directory()));
}

void Bundle::set_main_directory(std::string directory) {
  std::lock_guard lock(host_directories().mutex);
  host_directories().main = std::move(directory);
}

void Bundle::set_library_directory(std::string directory) {
  std::lock_guard lock(host_directories().mutex);
  host_directories().library = std::move(directory);
}

std::shared_ptr<Bundle> Bundle::open(const Url& url) {
  if (!is_directory(url.path())) return nullptr;
  return std::make_shared<Bundle>(url.path());
}

Bundle::Bundle(std::string directory) : path_(Url::file(directory, true).path()) {}

std::optional<base::Value> Bundle::info(std::string_view key) const {
  // The table is read anew on each call. A missing or unreadable file and a missing key both give
  // nullopt.
  auto table = tsv::read(path_ + "/Info.tsv");
  if (!table) return std::nullopt;
  auto it = table->find(std::string(key));
  if (it == table->end()) return std::nullopt;
  return base::Value(it->second);
}

std::optional<Url> Bundle::resource_url(std::string_view name, std::string_view extension) const {
  std::string path = path_ + "/" + std::string(name);
  // An empty extension uses the name as it is; for example, ("model", "tflite") gives
  // "<path>/model.tflite".
  if (!extension.empty()) path += "." + std::string(extension);
  if (!exists(path)) return std::nullopt;
  // The URL is marked as a directory when the path is one.
  return Url::file(path, is_directory(path));
}

std::optional<std::string> Bundle::resource_path(std::string_view name,
                                                 std::string_view extension) const {
  if (auto url = resource_url(name, extension)) return url->path();
  return std::nullopt;
}

std::string Bundle::localized_string(std::string_view key, std::string_view value,
                                     std::string_view table) const {
  const std::string name = table.empty() ? "Localizable" : std::string(table);
  if (auto strings = tsv::read(path_ + "/" + name + ".strings.tsv")) {
    auto it = strings->find(std::string(key));
    if (it != strings->end()) return it->second;
  }
  // Without a translation, the default value is returned, or the key itself when the value is
  // empty; for example, key "ok" with value "" gives "ok".
  return std::string(value.empty() ? key : value);
}

}  // namespace plat::fs
