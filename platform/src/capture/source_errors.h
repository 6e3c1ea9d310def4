#pragma once
// Errors of the capture area's sources, in the area's error domain.

#include <string>

#include <plat/base/error.h>
#include <plat/capture/notices.h>

namespace plat::capture::detail {

inline base::Error source_error(ErrorCode code, std::string description) {
  return base::Error(error_domain, static_cast<int>(code), std::move(description));
}

}  // namespace plat::capture::detail
