#pragma once
// Why a face recording could not be delivered, as the host receives it in
// `camera_did_fail_recording`. Fixed Vietnamese texts, not localized.
// A value type; safe to copy between threads.

#include <optional>
#include <string>
#include <utility>

#include <plat/base/error.h>

namespace molk_zuzo {

class RecordingError {
 public:
  enum class Kind { could_not_saving, not_enough_space };

  // `underlying` is the error of the step that failed, or none when it failed without one.
  static RecordingError could_not_saving(std::optional<plat::base::Error> underlying = std::nullopt);
  static RecordingError not_enough_space();

  Kind kind() const { return kind_; }
  const std::optional<plat::base::Error>& underlying() const { return underlying_; }

  // The same text for `could_not_saving` with or without an underlying error.
  std::string description() const;
  std::optional<std::string> error_description() const { return description(); }

  // Domain "MOLK_ZUZO.RecordingError", code = the case's position; carries the underlying error.
  plat::base::Error to_error() const;

  bool operator==(const RecordingError&) const = default;

 private:
  RecordingError(Kind kind, std::optional<plat::base::Error> underlying)
      : kind_(kind), underlying_(std::move(underlying)) {}

  Kind kind_;
  std::optional<plat::base::Error> underlying_;
};

}  // namespace molk_zuzo
