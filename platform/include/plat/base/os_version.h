#pragma once
// The version of the operating system the library branches on. Linux reports 13.0.0 so that the
// newer branches run; tests set older versions. Thread-safe.

#include <compare>

namespace plat::base {

struct OsVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;

  auto operator<=>(const OsVersion&) const = default;
};

OsVersion os_version();
// True when the running version is `v` or later.
bool os_at_least(OsVersion v);

namespace sim {
void set_os_version(OsVersion v);
// Back to 13.0.0.
void reset();
}  // namespace sim

}  // namespace plat::base
