#include "export/partial_output.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include <plat/fs/files.h>

namespace molk_zuzo {
namespace {

void remove_held_at_exit();

// Never destroyed: the exit handler uses it while statics go away.
struct HeldNames {
  std::mutex mutex;
  std::set<std::string> paths;
};

HeldNames& held_names() {
  static HeldNames* const instance = [] {
    auto* names = new HeldNames;
    std::atexit(&remove_held_at_exit);
    return names;
  }();
  return *instance;
}

void remove_held_at_exit() {
  HeldNames& names = held_names();
  std::lock_guard lock(names.mutex);
  for (const std::string& path : names.paths) ::unlink(path.c_str());
}

}  // namespace

plat::base::Result<std::unique_ptr<PartialOutput>> PartialOutput::hold(
    const plat::fs::Url& output) {
  plat::fs::Url partial = output.hidden_beside("partial");
  HeldNames& names = held_names();
  std::lock_guard lock(names.mutex);
  if (names.paths.contains(partial.path())) {
    return plat::base::Error(plat::base::platform_domain, plat::base::code::already_exists,
                             partial.path() + " is being written by another export");
  }
  if (plat::fs::name_exists(partial.path())) {
    if (auto removed = plat::fs::remove(partial.path()); !removed) return removed.error();
  }
  names.paths.insert(partial.path());
  return std::unique_ptr<PartialOutput>(new PartialOutput(output, std::move(partial)));
}

PartialOutput::PartialOutput(plat::fs::Url output, plat::fs::Url partial)
    : output_(std::move(output)), partial_(std::move(partial)) {}

PartialOutput::~PartialOutput() {
  HeldNames& names = held_names();
  std::lock_guard lock(names.mutex);
  names.paths.erase(partial_.path());
}

plat::base::Status PartialOutput::commit() const {
  return plat::fs::rename_file(partial_.path(), output_.path());
}

void PartialOutput::discard() const {
  if (plat::fs::name_exists(partial_.path())) std::ignore = plat::fs::remove(partial_.path());
}

}  // namespace molk_zuzo
