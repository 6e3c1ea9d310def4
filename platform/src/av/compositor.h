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

// Draws the 4-channel `picture` into the 4-channel `canvas` through `transform`.
void draw_transformed(const cv::Mat& picture, const geo::Transform& transform, cv::Mat& canvas);
// The picture turned by the transform's rotation and mirroring only, in a canvas exactly the
// size of its bounding box (the translation is ignored).
cv::Mat turned(const cv::Mat& picture, const geo::Transform& transform);

}  // namespace plat::av
