#pragma once
// The images the frame hook makes of a camera frame: the frame image, the frame as the sensor
// delivers it (rendered through a fresh render context, scale 1, orientation up), and the face
// image, the frame turned a quarter turn and, for the front camera, mirrored. Nothing is cached
// between frames. Any thread (the frame hook calls them on a background queue).

#include <optional>

#include <plat/capture/position.h>
#include <plat/gfx/image.h>
#include <plat/media/sample_buffer.h>

namespace molk_zuzo {

// None when the frame has no image buffer or cannot be rendered.
std::optional<plat::gfx::Image> frame_image(const plat::media::SampleBuffer& sample_buffer);
plat::gfx::Image face_image(const plat::gfx::Image& frame_image, plat::capture::Position position);

}  // namespace molk_zuzo
