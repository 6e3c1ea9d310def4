#include <plat/av/error.h>

#include <cerrno>
#include <cstring>

namespace plat::av {

base::Error make_error(ErrorCode code, std::string description) {
  return base::Error(error_domain, static_cast<int>(code), std::move(description));
}

base::Error write_error(int error_number, std::string description) {
  const bool full = error_number == ENOSPC || error_number == EDQUOT;
  if (error_number != 0) description += std::string(": ") + std::strerror(error_number);
  return make_error(full ? ErrorCode::disk_full : ErrorCode::write_failed, std::move(description));
}

}  // namespace plat::av
