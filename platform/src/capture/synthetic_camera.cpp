/*
 * Provides a live synthetic video source that needs no hardware. open() draws a background of the
 * requested size once. Each read copies it and stamps the next frame index into a black strip at
 * the top left. The index counts from zero and keeps running across close and reopen.
 */
#include <string>

#include <opencv2/imgproc.hpp>

#include <plat/capture/sources.h>

#include "capture/source_errors.h"

namespace plat::capture {

namespace {

// Draws a picture and stamps the running frame index into its top-left strip.
class SyntheticCamera final : public VideoSource {
 public:
  explicit SyntheticCamera(SyntheticPattern pattern) : pattern_(pattern) {}

  base::Status open(const FrameRequest& request) override {
    // A zero or negative size fails as unavailable rather than drawing an empty picture.
    if (request.width <= 0 || request.height <= 0)
      return detail::source_error(ErrorCode::source_unavailable, "no frame size");
    background_.create(request.height, request.width, CV_8UC4);
    if (pattern_ == SyntheticPattern::flat) {
      background_.setTo(cv::Scalar(128, 128, 128, 255));
    } else {
      // A fine checkerboard over colour gradients: detail at every scale.
      for (int y = 0; y < background_.rows; ++y) {
        auto* row = background_.ptr<cv::Vec4b>(y);
        for (int x = 0; x < background_.cols; ++x) {
          // Squares are 4 pixels wide, so pixels 0–3 and 4–7 on a row alternate dark and light.
          const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
          const uchar shade = dark ? 40 : 215;
          // The second channel ramps with x and the third with y. At width 640, x = 320 gives
          // 320·255/640 = 127.
          row[x] = cv::Vec4b(shade, static_cast<uchar>(x * 255 / background_.cols),
                             static_cast<uchar>(y * 255 / background_.rows), 255);
        }
      }
    }
    return {};
  }

  base::Result<SourceFrame> read_into(cv::Mat& picture) override {
    background_.copyTo(picture);
    // The strip is a twelfth of the height but at least 12 pixels. At 720 rows it is 60 high and
    // 300 wide, with text scale 2.0 and thickness 4.
    const int strip = std::max(12, picture.rows / 12);
    const cv::Rect corner(0, 0, std::min(picture.cols, strip * 5), std::min(picture.rows, strip));
    picture(corner).setTo(cv::Scalar(0, 0, 0, 255));
    cv::putText(picture, std::to_string(next_index_), {2, corner.height - 3},
                cv::FONT_HERSHEY_SIMPLEX, corner.height / 30.0, cv::Scalar(255, 255, 255, 255),
                std::max(1, corner.height / 15));
    // The frame carries the current index, which is then advanced for the next read.
    return SourceFrame{next_index_++};
  }

  void close() override { background_.release(); }
  bool is_live() const override { return true; }

 private:
  const SyntheticPattern pattern_;
  cv::Mat background_;
  int64_t next_index_ = 0;
};

}  // namespace

VideoSourceFactory synthetic_camera(SyntheticPattern pattern) {
  return [pattern] { return std::make_unique<SyntheticCamera>(pattern); };
}

}  // namespace plat::capture
