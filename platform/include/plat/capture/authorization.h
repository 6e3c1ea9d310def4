#pragma once
// Camera and microphone permission: the stored status per media type and the request for
// access. Any int is representable as a status: a value beyond the four known ones can reach
// callers. Thread-safe.
//
// `request_access` asks only when the status is not determined; the answer comes from the test
// policy (sim.h: grant, deny, or held until `sim::answer`). The stored status changes first, then
// the completion runs once, with `async` on the layer's authorization queue (never main, never
// inside the call). On a decided status the completion runs there at once with the answer.

#include <functional>

#include <plat/media/media_type.h>

namespace plat::capture {

enum class AuthStatus : int { not_determined = 0, restricted = 1, denied = 2, authorized = 3 };

// Authorized for both media types until a test or host changes it.
AuthStatus authorization_status(media::MediaType media);
void request_access(media::MediaType media, std::function<void(bool granted)> completion);

}  // namespace plat::capture
