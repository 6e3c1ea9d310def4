#pragma once
// Writes images into an image file: an animated GIF of the frames added, written when the
// destination is finalized. Frames are kept in memory until then.
//
// GIF files: the logical screen is the first frame's size; a frame of another size is scaled to
// fit it with its proportions kept, centred, transparent around it. Each frame covers the screen
// with its own palette: a frame of 256 colours or fewer (255 beside transparent pixels) keeps
// them exactly, a frame of more is quantised by median cut at full 8-bit precision (see
// platform/src/imageio/gif_quantizer.h). A pixel whose alpha is below 128 is
// transparent (the frame's transparent colour), any other pixel is drawn opaque with its colour.
// The loop count goes into a NETSCAPE2.0 application extension before the first frame, each
// frame's delay into its graphics control extension in hundredths of a second, with disposal
// "restore to background", so that no frame shows through the transparent pixels of the next.
// Both are 16-bit fields: a loop count is clamped to 0…65535 (not-a-number gives 0), a delay
// below zero or not a number gives 0 and one beyond 655.35 s is cut to 655.35 s.
//
// Threads: a destination is used from one thread at a time.

#include <memory>
#include <vector>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/base/value.h>
#include <plat/fs/url.h>
#include <plat/gfx/bitmap.h>
#include <plat/imageio/type.h>

namespace plat::imageio {

class Destination {
 public:
  // A destination for up to `count` images of `type` at the file `url` (replaced when it exists
  // at finalize). Fails when the URL's directory does not exist or cannot be written, or on an
  // injected failure (sim::fail_next_destinations). Nothing is written yet.
  static base::Result<std::unique_ptr<Destination>> make(const fs::Url& url, Type type,
                                                         size_t count);
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  const fs::Url& url() const { return url_; }
  // File-level properties (the GIF loop count); replaces earlier ones.
  void set_properties(const base::Dict& properties);
  // Adds one frame with its properties (the GIF delay time). Fails beyond `count` frames and
  // after finalize.
  base::Status add_image(std::shared_ptr<const gfx::Bitmap> bitmap, const base::Dict& properties);
  // Writes the file. Fails without frames, when the file cannot be written (no partial file is
  // left), when called twice, or on an injected failure (sim::fail_next_finalizes).
  base::Status finalize();

  struct Passkey {
   private:
    Passkey() = default;
    friend class Destination;
  };
  Destination(Passkey, fs::Url url, Type type, size_t count);

 private:
  struct Frame {
    std::shared_ptr<const gfx::Bitmap> bitmap;
    base::Dict properties;
  };

  const fs::Url url_;
  const Type type_;
  const size_t count_;
  base::Dict properties_;
  std::vector<Frame> frames_;
  bool finalized_ = false;
};

}  // namespace plat::imageio
