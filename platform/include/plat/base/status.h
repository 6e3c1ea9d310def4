#pragma once
// The outcome of an operation that gives back no value: success, or the error that stopped it.
// The value-giving counterpart is `Result<T>` (error.h). A plain value; safe to copy between
// threads. Ignoring a returned status is a compile error under -Werror.

#include <optional>
#include <utility>

#include <plat/base/error.h>

namespace plat::base {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // REQUIRES: !ok()
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace plat::base
