#pragma once
// An off-screen image context (RAII): constructing it opens a transparent RGBA canvas of the
// given size at scale 1 (y down, origin top-left) and makes it the calling thread's current
// canvas; destroying it closes it and restores the previous current canvas. Each thread has its
// own stack of current canvases. REQUIRES: an ImageContext (and a Scope) is created and destroyed
// on the same thread, in nested order.

#include <memory>
#include <optional>

#include <plat/geo/point.h>
#include <plat/gfx/canvas.h>
#include <plat/gfx/image.h>

namespace plat::gfx {

class ImageContext {
 public:
  // The pixel size is the point size rounded up (values within 1e-9 of a whole number count as
  // that number). No canvas for an empty, non-finite or too large size, or on an injected
  // failure (sim::fail_next_image_contexts).
  explicit ImageContext(geo::Size size);
  ~ImageContext();
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;

  // None when no context could be had.
  Canvas* canvas() { return canvas_.get(); }
  // An image of the canvas as drawn so far (scale 1, orientation up); none without a canvas or
  // on an injected failure (sim::fail_next_context_images).
  std::optional<Image> image() const;

  // The calling thread's current canvas; none when there is none.
  static Canvas* current();

  // Makes a canvas the calling thread's current one for its lifetime.
  class Scope {
   public:
    explicit Scope(Canvas& canvas);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Canvas* canvas_;
  };
  [[nodiscard]] static Scope push(Canvas& canvas) { return Scope(canvas); }

 private:
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace plat::gfx
