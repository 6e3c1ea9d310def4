/*
 * Builds errors in the av error domain, and maps a write failure's cause to disk_full when it
 * reports no space left, else to write_failed.
 */
#include <plat/av/error.h>

namespace plat::av {

base::Error make_error(ErrorCode code, std::string description) {
  return base::Error(error_domain, static_cast<int>(code), std::move(description));
}

base::Error write_error(const base::Error& cause) {
  return make_error(cause.code == base::code::no_space_left ? ErrorCode::disk_full
                                                            : ErrorCode::write_failed,
                    cause.description);
}

}  // namespace plat::av
