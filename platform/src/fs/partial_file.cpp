#include <plat/fs/partial_file.h>

#include <tuple>
#include <unistd.h>
#include <utility>

#include <plat/fs/files.h>
#include <plat/fs/sim.h>

#include "fs/posix_io.h"

namespace plat::fs {

std::string PartialFile::partial_path(const std::string& destination) {
  const auto slash = destination.find_last_of('/');
  const std::string name = destination.substr(slash == std::string::npos ? 0 : slash + 1);
  return posix::parent_directory(destination) + "/." + name + "-partial";
}

base::Result<PartialFile> PartialFile::create(const std::string& destination) {
  if (sim::open_fails(destination, sim::Access::write)) {
    return sim::refused_open_error(destination, sim::Access::write);
  }
  const std::string partial = partial_path(destination);
  if (name_exists(partial)) {
    if (auto removed = remove(partial); !removed) return removed.error();
  }
  auto file = FileHandle::create_new(partial);
  if (!file) return file.error();
  return PartialFile(std::move(*file), destination);
}

PartialFile::PartialFile(FileHandle file, std::string destination)
    : file_(std::move(file)), destination_(std::move(destination)) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : file_(std::move(other.file_)),
      destination_(std::move(other.destination_)),
      settled_(std::exchange(other.settled_, true)) {}

PartialFile::~PartialFile() {
  if (!settled_) discard();
}

void PartialFile::discard() {
  settled_ = true;
  std::ignore = file_.close();
  ::unlink(partial_path(destination_).c_str());
}

base::Status PartialFile::commit() {
  if (settled_) {
    return base::Error(base::platform_domain, base::code::invalid_state,
                       destination_ + " is already settled");
  }
  if (auto closed = file_.close(); !closed) {
    discard();
    return closed;
  }
  if (auto renamed = rename_file(partial_path(destination_), destination_); !renamed) {
    discard();
    return renamed;
  }
  settled_ = true;
  return {};
}

}  // namespace plat::fs
