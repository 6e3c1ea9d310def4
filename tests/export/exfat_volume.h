#pragma once
// An exFAT volume in a file, mounted through FUSE as a memory card is (exfat-fuse, on a loop
// device), for exports onto a file system without hard links. Making one needs root, /dev/fuse,
// mkfs.exfat, mount.exfat-fuse and losetup; a volume that could not be had says why. Unmounted
// and its loop device let go when the object goes. One object belongs to one thread.

#include <optional>
#include <string>
#include <vector>

#include <plat/fs/sim.h>

namespace molk_zuzo::testing {

class ExfatVolume {
 public:
  ExfatVolume();
  ~ExfatVolume();
  ExfatVolume(const ExfatVolume&) = delete;
  ExfatVolume& operator=(const ExfatVolume&) = delete;

  // Why there is no volume; none when it is mounted.
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  // The volume's top folder.
  const std::string& path() const { return mount_point_; }

 private:
  // Runs a command; its first line of output, or the reason it failed (in `unavailable_`).
  std::optional<std::string> run(const std::vector<std::string>& command);

  plat::fs::sim::ScratchDirectory scratch_;
  const std::string image_ = scratch_.path() + "/volume.img";
  const std::string mount_point_ = scratch_.path() + "/volume";
  std::optional<std::string> loop_device_;
  bool mounted_ = false;
  std::optional<std::string> unavailable_;
};

}  // namespace molk_zuzo::testing
