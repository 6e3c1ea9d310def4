#pragma once
// Errors of the imageio area: domain "plat.imageio", the platform's codes. Internal to the area.

#include <string>

#include <plat/base/error.h>

namespace plat::imageio {

inline base::Error make_error(int code, std::string description) {
  return base::Error("plat.imageio", code, std::move(description));
}

}  // namespace plat::imageio
