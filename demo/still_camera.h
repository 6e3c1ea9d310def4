#pragma once
// A camera that shows one still picture: each frame is the picture brought to the requested size
// by an aspect-fill scale and a centre crop. Used, like the platform's file camera, by the
// capture session on its capture queue, one thread at a time.

#include <opencv2/core.hpp>

#include <plat/capture/sources.h>

namespace molk_demo {

class StillCamera final : public plat::capture::VideoSource {
 public:
  // REQUIRES: `bgra` is CV_8UC4 and not empty.
  explicit StillCamera(cv::Mat bgra);

  plat::base::Status open(const plat::capture::FrameRequest& request) override;
  plat::base::Result<plat::capture::SourceFrame> read_into(cv::Mat& picture) override;
  void close() override {}
  bool is_live() const override { return false; }

 private:
  const cv::Mat picture_;
  cv::Mat frame_;
};

// A factory making a still camera of that picture.
plat::capture::VideoSourceFactory still_camera(cv::Mat bgra);

}  // namespace molk_demo
