#pragma once
// The on-device face detector: given a camera frame and how it must be turned to be upright, it
// answers later with the faces it found, or an error.
//
// Queues: `make` and `process` may be called from any thread; `process` returns at once. The
// work runs on the detector's own serial queue ("face detector"); every answer is delivered on
// the main queue with `async`, never inside `process`, in submission order. Several requests may
// be in flight. A detector stays alive until its pending answers are delivered.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <plat/base/error.h>
#include <plat/face/face.h>
#include <plat/face/options.h>
#include <plat/gfx/orientation.h>
#include <plat/media/sample_buffer.h>

namespace plat::face {

// A camera frame for the detector: `orientation` says how the frame's pixel buffer must be
// turned to show upright (see gfx::Orientation). Face rectangles come back in the pixels of the
// buffer as stored; head angles are those of the upright picture.
struct Input {
  media::SampleBufferRef buffer;
  gfx::Orientation orientation = gfx::Orientation::up;
};

// An answer: a list of faces (possibly empty) or an error.
struct Answer {
  std::optional<std::vector<Face>> faces;
  std::optional<base::Error> error;

  static Answer found(std::vector<Face> faces) { return {std::move(faces), std::nullopt}; }
  static Answer failure(base::Error error) { return {std::nullopt, std::move(error)}; }
};

using Completion =
    std::function<void(std::optional<std::vector<Face>>, std::optional<base::Error>)>;

class Detector {
 public:
  // A detector of the backend chosen with sim::set_backend (the landmark models by default).
  static std::shared_ptr<Detector> make(const Options& options);

  virtual ~Detector() = default;
  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;

  // Submits a frame; `completion` runs later on the main queue with the faces or an error.
  virtual void process(Input input, Completion completion) = 0;

 protected:
  Detector() = default;
};

}  // namespace plat::face
