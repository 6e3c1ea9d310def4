/*
 * Copies an error with a shared cause attached, and describes an optional error, giving "nil" when
 * there is none.
 */
#include <plat/base/error.h>

namespace plat::base {

Error Error::with_underlying(Error cause) const {
  Error e = *this;
  e.underlying = std::make_shared<const Error>(std::move(cause));
  return e;
}

std::string describe(const std::optional<Error>& error) {
  return error ? error->description : "nil";
}

}  // namespace plat::base
