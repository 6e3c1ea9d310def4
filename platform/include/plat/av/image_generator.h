#pragma once
// Makes still images of an asset's first video track at given times, optionally turned by the
// track's preferred transform. Each call reads the file anew; safe from any thread.

#include <memory>

#include <plat/av/asset.h>
#include <plat/base/error.h>
#include <plat/gfx/image.h>
#include <plat/media/time.h>

namespace plat::av {

class ImageGenerator {
 public:
  static std::shared_ptr<ImageGenerator> make(std::shared_ptr<const Asset> asset);

  void set_applies_preferred_track_transform(bool applies) { applies_transform_ = applies; }
  bool applies_preferred_track_transform() const { return applies_transform_; }

  // The frame shown at `time` (the frame whose time span contains it; a time at or after the
  // last frame's start gives the last frame; before the first, the first), as an RGBA image at
  // scale 1, orientation up. Fails for unreadable files, files without video, or on an injected
  // failure (sim::fail_image_generation).
  base::Result<gfx::Image> image_at(const media::Time& time) const;

  explicit ImageGenerator(std::shared_ptr<const Asset> asset) : asset_(std::move(asset)) {}

 private:
  const std::shared_ptr<const Asset> asset_;
  bool applies_transform_ = false;
};

}  // namespace plat::av
