#pragma once
// The user's permission state for a media type (camera or microphone), as the platform reports
// it. Any int is representable: a status beyond the four known values can reach callers.
// A plain value; safe to use from any thread.

namespace plat::capture {

enum class AuthStatus : int { not_determined = 0, restricted = 1, denied = 2, authorized = 3 };

}  // namespace plat::capture
