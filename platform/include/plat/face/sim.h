#pragma once
// Test controls of the face detector. Thread-safe.

#include <memory>
#include <optional>

#include <plat/face/options.h>

namespace plat::face {
class ScriptedDetector;
}

namespace plat::face::sim {

enum class Backend { landmarks, scripted };

// The backend that Detector::make uses from now on; `landmarks` by default.
void set_backend(Backend backend);
Backend backend();

// The scripted detector that Detector::make hands out while the scripted backend is chosen: one
// for the process, made on first use, so a test can script it before or after the code under
// test makes its detector.
std::shared_ptr<ScriptedDetector> scripted();

// The options of the latest Detector::make call, whatever the backend; none before the first.
std::optional<Options> last_options();

// Back to the landmark backend, a fresh scripted detector and no recorded options.
void reset();

}  // namespace plat::face::sim
