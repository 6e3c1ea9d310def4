/*
 * Writes a file under a hidden sibling name and moves it over the destination only on commit, so
 * the destination is never seen half written. A PartialFile holds the claim on the sibling and its
 * open handle; commit closes the handle and moves the file, while discard or destruction closes
 * and removes it. Once settled, claim_ is null and further commits fail.
 */
#include <plat/fs/partial_file.h>

#include <tuple>
#include <utility>

#include <plat/fs/sim.h>

#include "fs/posix_io.h"

namespace plat::fs {

std::string PartialFile::partial_path(const std::string& destination) {
  // For "/a/b.txt" this gives "/a/.b.txt-partial"; a bare "b.txt" gives "./.b.txt-partial".
  const auto slash = destination.find_last_of('/');
  const std::string name = destination.substr(slash == std::string::npos ? 0 : slash + 1);
  return posix::parent_directory(destination) + "/." + name + "-partial";
}

base::Result<PartialFile> PartialFile::create(const std::string& destination) {
  if (sim::open_fails(destination, sim::Access::write)) {
    return sim::refused_open_error(destination, sim::Access::write);
  }
  auto claim = ClaimedFile::claim(partial_path(destination));
  if (!claim) return claim.error();
  auto file = (*claim)->open_write();
  // The claimed name is removed again so that a failed open leaves no file behind.
  if (!file) {
    (*claim)->remove();
    return file.error();
  }
  return PartialFile(std::move(*claim), std::move(*file), destination);
}

PartialFile::PartialFile(std::shared_ptr<ClaimedFile> claim, FileHandle file,
                         std::string destination)
    : claim_(std::move(claim)), file_(std::move(file)), destination_(std::move(destination)) {}

PartialFile::~PartialFile() {
  if (claim_) discard();
}

void PartialFile::discard() {
  std::ignore = file_.close();
  std::exchange(claim_, nullptr)->remove();
}

base::Status PartialFile::commit() {
  if (!claim_) {
    return base::Error(base::platform_domain, base::code::invalid_state,
                       destination_ + " is already settled");
  }
  if (auto closed = file_.close(); !closed) {
    discard();
    return closed;
  }
  if (auto moved = claim_->move_to(destination_, ClaimedFile::AtDestination::replace); !moved) {
    discard();
    return moved;
  }
  claim_.reset();
  return {};
}

}  // namespace plat::fs
