#pragma once
// OpenCVWrapper: card alignment and sharpness measures on camera frames.
//
// A class of static operations only; it is never instantiated and keeps no state between calls.
// Every operation is independent of every other call and may run on any thread (the controller
// calls them on the main queue). None of them throws.
//
// Alignment: the card, given by the centres of its four corner boxes (in any order) followed by
// its landmark centres, is warped to an image as wide as the frame and 58/84 of that high (both
// truncated to whole pixels), upright by the orientation rules of its type. The rules expect the
// card as the sensor of an upright phone sees it: a landscape card appears turned a quarter turn
// (its top edge running up the left side of the raw frame), and the margin added around the
// corners moves them outwards in that position. An upright card in the raw frame comes out
// sheared. A point count that does not fit the aligner, or corner geometry that gives no card
// (parallel or coincident diagonals, a corner on the centre, non-finite values, no homography),
// gives back the very input image object.
//
// Sharpness: `is_blurred_image_new` measures the fine detail left after the lowest spatial
// frequencies are removed and writes the value to the system log; `is_blurred_image` measures
// the variance of the Laplacian of a downscaled grey copy.

#include <optional>
#include <string>
#include <vector>

#include <plat/geo/point.h>
#include <plat/gfx/image.h>

namespace molk_zuzo {

class OpenCVWrapper {
 public:
  OpenCVWrapper() = delete;

  // Chooses the aligner by the type text: "cmnd_ms", "cccd_ms" and "cccd_chip_ms" (exact,
  // case-sensitive) select the matching back aligner; every other text, or none, the front one.
  // REQUIRES: `image` at scale 1 with the up orientation; points in its pixels, origin top left.
  static plat::gfx::Image align_id_card(const plat::gfx::Image& image,
                                        const std::vector<plat::geo::Point>& points,
                                        const std::optional<std::string>& type);

  // Card front: exactly 5 points (corners, then the landmark); `type` is not read.
  static plat::gfx::Image align_front_id_card(const plat::gfx::Image& image,
                                              const std::vector<plat::geo::Point>& points,
                                              const std::optional<std::string>& type);
  // Old identity card back: exactly 7 points (corners, then three landmarks).
  static plat::gfx::Image align_back_cmnd(const plat::gfx::Image& image,
                                          const std::vector<plat::geo::Point>& points);
  // Citizen identity card back: exactly 7 points.
  static plat::gfx::Image align_back_cccd(const plat::gfx::Image& image,
                                          const std::vector<plat::geo::Point>& points);
  // Chip citizen identity card back: exactly 7 points.
  static plat::gfx::Image align_back_chip(const plat::gfx::Image& image,
                                          const std::vector<plat::geo::Point>& points);
  // Generic card back: uses points 0 to 6 and ignores the rest; fewer than 7 give the input back.
  static plat::gfx::Image align_back_id_card(const plat::gfx::Image& image,
                                             const std::vector<plat::geo::Point>& points);

  // True (blurred) when `blur` >= the spectral measure, or when the image has no fine detail at
  // all (then without a log line). Accepts 4-channel (RGBA) and grey images of any size.
  static bool is_blurred_image_new(const plat::gfx::Image& image, double blur);
  // True (blurred) when `blur` >= the variance of the Laplacian of the image redrawn 700 (landscape
  // or square) or 500 (portrait) wide.
  static bool is_blurred_image(const plat::gfx::Image& image, double blur);
  // The image drawn into a new image context of `convert_to_size` at scale 1; none when no
  // context or no image can be had.
  static std::optional<plat::gfx::Image> image_with_image(const plat::gfx::Image& image,
                                                          plat::geo::Size convert_to_size);
};

}  // namespace molk_zuzo
