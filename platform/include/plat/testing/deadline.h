#pragma once
// How long a test wait may last before it gives up. A deadline only guards against a hang, so
// it is generous: the sanitized builds, several times slower and often running many tests at
// once, get five times the time. Linked into the test programs (molk_test_main).

namespace plat::testing {

// The seconds to wait in this build for a wait that a normal build gives `seconds`.
double patient_seconds(double seconds);

}  // namespace plat::testing
