/*
 * Scales a decoded frame into three 4:2:0 planes at the output size before turning. The scaler and
 * the plane buffers are kept between calls. permute_into then moves each plane by the
 * composition's quarter turn or mirror into its own buffer. A quarter turn is recognised when the
 * transform's a term is near zero; the scaled size then has its width and height swapped. The
 * returned picture points into the member planes.
 */
#include "av/turned_pictures.h"

#include <cmath>

#include "av/compositor.h"

namespace plat::av {
namespace {

// A plane of `size` bytes, as a view of a buffer with whole 64-byte rows and a spare row, reused
// when it already has that shape.
cv::Mat padded_plane(cv::Mat& buffer, cv::Size size) {
  // Rows are rounded up to 64 bytes and one spare row is added, so a 100×50 plane lives in a
  // buffer 128 wide and 51 rows high; create reallocates only when that shape changes.
  constexpr int row_alignment = 64;
  const int padded_width = (size.width + row_alignment - 1) / row_alignment * row_alignment;
  buffer.create(size.height + 1, padded_width, CV_8UC1);
  return buffer(cv::Rect(0, 0, size.width, size.height));
}

}  // namespace

std::optional<Picture> TurnedPictures::make(const AVFrame& decoded,
                                            const geo::Transform& transform, cv::Size size) {
  // A near-zero a means the linear part swaps the axes, so the scale target is the output size
  // transposed: a 1080×1920 output is first scaled to 1920×1080.
  const bool quarter_turn = std::abs(transform.a) < 0.5;
  const cv::Size before_turn = quarter_turn ? cv::Size(size.height, size.width) : size;
  const auto source_format = static_cast<AVPixelFormat>(decoded.format);
  // The cached context is reused when its parameters match; release hands the old context over, so
  // the wrapper does not also free it.
  sws_.reset(sws_getCachedContext(sws_.release(), decoded.width, decoded.height, source_format,
                                  before_turn.width, before_turn.height, AV_PIX_FMT_YUV420P,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!sws_) return std::nullopt;
  // BT.601 coefficients are used on both sides. The source range follows the frame, and the output
  // is limited range. Brightness is 0, and contrast and saturation are 1.0 in 16.16 fixed point.
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  const int full_range = decoded.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  if (sws_setColorspaceDetails(sws_.get(), coefficients, full_range, coefficients, 0, 0, 1 << 16,
                               1 << 16) < 0) {
    return std::nullopt;
  }
  // Each chroma side is half the luma side, which is exact because the size is even.
  const cv::Size chroma(before_turn.width / 2, before_turn.height / 2);
  cv::Mat scaled[3] = {padded_plane(scaled_rows_[0], before_turn),
                       padded_plane(scaled_rows_[1], chroma), padded_plane(scaled_rows_[2], chroma)};
  uint8_t* planes[4] = {scaled[0].data, scaled[1].data, scaled[2].data, nullptr};
  int strides[4] = {static_cast<int>(scaled[0].step[0]), static_cast<int>(scaled[1].step[0]),
                    static_cast<int>(scaled[2].step[0]), 0};
  // Converts every source row; a result of zero or less means no rows were written.
  if (sws_scale(sws_.get(), decoded.data, decoded.linesize, 0, decoded.height, planes, strides) <=
      0) {
    return std::nullopt;
  }
  Picture picture;
  picture.format = AV_PIX_FMT_YUV420P;
  picture.width = size.width;
  picture.height = size.height;
  // Matches the limited output range set on the scaler.
  picture.full_range = false;
  // The picture has the size after the turn; each plane is moved into turned_, which stays valid
  // until the next call.
  for (int plane = 0; plane < 3; ++plane) {
    if (!permute_into(scaled[plane], transform, turned_[plane])) return std::nullopt;
    picture.planes[plane] = turned_[plane].data;
    picture.strides[plane] = static_cast<int>(turned_[plane].step[0]);
  }
  return picture;
}

}  // namespace plat::av
