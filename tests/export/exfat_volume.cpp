/*
 * Builds the volume step by step: it checks the needs, then creates a 64 MiB image, formats it,
 * attaches it to a loop device and mounts it through FUSE. A failed step leaves its reason in
 * `unavailable_` and stops the build. The destructor undoes only the steps that succeeded.
 */
#include "exfat_volume.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <plat/testing/child_process.h>

namespace molk_zuzo::testing {
namespace {

// The tools a volume is made with, and what else it needs.
constexpr const char* mkfs = "/usr/sbin/mkfs.exfat";
constexpr const char* mount_fuse = "/usr/sbin/mount.exfat-fuse";
constexpr const char* losetup = "/usr/sbin/losetup";
constexpr const char* umount = "/usr/bin/umount";

// Gives the first unmet need, checking root before any tool or device.
std::optional<std::string> missing_need() {
  if (::geteuid() != 0) return "not root";
  for (const char* need : {"/dev/fuse", mkfs, mount_fuse, losetup, umount}) {
    if (!std::filesystem::exists(need)) return std::string(need) + " is missing";
  }
  return std::nullopt;
}

}  // namespace

ExfatVolume::ExfatVolume() {
  unavailable_ = missing_need();
  if (unavailable_) return;
  std::filesystem::create_directory(mount_point_);
  std::ofstream(image_).close();
  // 64 << 20 = 67,108,864 bytes.
  std::filesystem::resize_file(image_, 64 << 20);
  if (!run({mkfs, image_})) return;
  // --show prints the device name as its first line, which run returns.
  loop_device_ = run({losetup, "--find", "--show", image_});
  if (!loop_device_ || loop_device_->empty()) {
    loop_device_.reset();
    // run set no reason here, since losetup succeeded but named no device.
    if (!unavailable_) unavailable_ = "losetup named no loop device";
    return;
  }
  mounted_ = run({mount_fuse, *loop_device_, mount_point_}).has_value();
}

ExfatVolume::~ExfatVolume() {
  if (mounted_) run({umount, mount_point_});
  if (loop_device_) run({losetup, "--detach", *loop_device_});
}

std::optional<std::string> ExfatVolume::run(const std::vector<std::string>& command) {
  plat::testing::ChildProcess child(command);
  const auto first_line = child.next_line();
  const auto end = child.wait();
  // A success with no output gives "" rather than none. A command ended without an exit status is
  // reported as failed, without a status.
  if (end.exit_status == 0) return first_line.value_or("");
  unavailable_ = command.front() + " failed" +
                 (end.exit_status ? " with status " + std::to_string(*end.exit_status) : "");
  return std::nullopt;
}

}  // namespace molk_zuzo::testing
