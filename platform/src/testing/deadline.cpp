/*
 * Scales test timeouts by five when built with the address or thread sanitizer, e.g. 120 s becomes
 * 600 s.
 */
#include <plat/testing/deadline.h>

namespace plat::testing {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double slowdown = 5;
#else
constexpr double slowdown = 1;
#endif

}  // namespace

double patient_seconds(double seconds) { return seconds * slowdown; }

}  // namespace plat::testing
