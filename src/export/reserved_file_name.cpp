/*
 * Hands out file URLs that neither an existing file nor a live ReservedFileName in this process
 * uses. A process-wide set of reserved paths, guarded by one mutex, records each name from
 * reserve() until the holder's destructor erases it, so concurrent writers to one directory get
 * distinct names.
 */
#include "export/reserved_file_name.h"

#include <mutex>
#include <set>

#include <plat/fs/files.h>

namespace molk_zuzo {
namespace {

struct Reservations {
  std::mutex mutex;
  std::set<std::string> paths;
};

Reservations& reservations() {
  // The set is allocated once and never destroyed, so reservations released during process exit
  // still find it.
  static Reservations& r = *new Reservations;
  return r;
}

}  // namespace

std::shared_ptr<ReservedFileName> ReservedFileName::reserve(const plat::fs::Url& directory,
                                                            const std::string& stem,
                                                            const std::string& extension) {
  Reservations& r = reservations();
  std::lock_guard lock(r.mutex);
  for (int counter = 0;; ++counter) {
    const std::string name =
        stem + (counter == 0 ? "" : "-" + std::to_string(counter)) + "." + extension;
    plat::fs::Url url = directory.appending(name);
    if (r.paths.contains(url.path()) || plat::fs::exists(url.path())) continue;
    r.paths.insert(url.path());
    return std::make_shared<ReservedFileName>(std::move(url));
  }
}

ReservedFileName::~ReservedFileName() {
  Reservations& r = reservations();
  std::lock_guard lock(r.mutex);
  r.paths.erase(url_.path());
}

}  // namespace molk_zuzo
