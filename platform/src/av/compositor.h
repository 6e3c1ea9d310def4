#pragma once
// Draws a picture through an affine transform into a canvas, as video compositions and the
// image generator do. A transform is applied to pixel areas: the pixel covering [x, x+1) x
// [y, y+1) lands where the transform puts that square. Quarter turns and mirrors with whole-pixel
// translations are exact (pixels are moved, not resampled); other transforms are resampled
// bilinearly. Canvas pixels the picture does not cover stay as they are.

#include <opencv2/core.hpp>

#include <plat/geo/rect.h>
#include <plat/geo/transform.h>

namespace plat::av {

// Moves `picture` (any number of channels) by the quarter turn or mirror that is the linear part
// of `transform` into `out`, whose memory is reused when it has the right size and type. False,
// with `out` untouched, when the linear part is no exact quarter turn or mirror.
bool permute_into(const cv::Mat& picture, const geo::Transform& transform, cv::Mat& out);
// True when `transform` moves a picture of size `picture` by an exact quarter turn or mirror
// onto whole pixels that cover a canvas of size `canvas` exactly.
bool fills_exactly(cv::Size picture, const geo::Transform& transform, cv::Size canvas);
// Draws the 4-channel `picture` into the 4-channel `canvas` through `transform`.
void draw_transformed(const cv::Mat& picture, const geo::Transform& transform, cv::Mat& canvas);
// The picture turned by the transform's rotation and mirroring only, in a canvas exactly the
// size of its bounding box (the translation is ignored).
cv::Mat turned(const cv::Mat& picture, const geo::Transform& transform);

}  // namespace plat::av
