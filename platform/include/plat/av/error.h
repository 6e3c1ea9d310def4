#pragma once
// Errors of the av area: domain "plat.av" and the codes below. Only a full disk has code 0 (so
// that a host can tell "not enough space" apart); every other failure is non-zero.

#include <string>

#include <plat/base/error.h>

namespace plat::av {

inline constexpr const char* error_domain = "plat.av";

enum class ErrorCode : int {
  disk_full = base::code::no_space_left,
  io_failure = base::code::io_failure,
  not_found = base::code::not_found,
  invalid_argument = base::code::invalid_argument,
  unsupported = base::code::unsupported,
  cancelled = base::code::cancelled,
  codec_failure = base::code::codec_failure,
  invalid_state = base::code::invalid_state,
  file_exists = 100,
  cannot_open = 101,
  write_failed = 102,
  decode_failed = 103,
  unsupported_preset = 104,
  no_video_track = 105,
};

// An export that fails for lack of space reports this code.
inline constexpr ErrorCode export_disk_full = ErrorCode::disk_full;

base::Error make_error(ErrorCode code, std::string description);
// The error for a failed file operation of the platform's file area: disk_full for a full disk
// (the cause's code 0), write_failed otherwise; the cause's description names the file.
base::Error write_error(const base::Error& cause);

}  // namespace plat::av
