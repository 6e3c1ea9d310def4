#pragma once
// Camera frames for the detector made from BGR pictures, and a recorder of detector answers.

#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include <plat/dispatch/main_loop.h>
#include <plat/face/detector.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sim.h>
#include <plat/testing/deadline.h>

namespace plat::face::frames {

// A video sample buffer holding the picture in the given pixel format.
inline media::SampleBufferRef frame_of(const cv::Mat& bgr,
                                       gfx::PixelFormat format = gfx::PixelFormat::bgra32) {
  std::shared_ptr<gfx::PixelBuffer> buffer;
  cv::Mat four;
  switch (format) {
    case gfx::PixelFormat::bgra32:
      cv::cvtColor(bgr, four, cv::COLOR_BGR2BGRA);
      buffer = gfx::PixelBuffer::from_mat(four, format);
      break;
    case gfx::PixelFormat::rgba32:
      cv::cvtColor(bgr, four, cv::COLOR_BGR2RGBA);
      buffer = gfx::PixelBuffer::from_mat(four, format);
      break;
    case gfx::PixelFormat::argb32: {
      four.create(bgr.size(), CV_8UC4);
      four.setTo(cv::Scalar::all(255));
      const int from_to[] = {2, 1, 1, 2, 0, 3};  // R, G, B into bytes 1, 2, 3
      cv::mixChannels(std::vector<cv::Mat>{bgr}, std::vector<cv::Mat>{four}, from_to, 3);
      buffer = gfx::PixelBuffer::from_mat(four, format);
      break;
    }
    case gfx::PixelFormat::ycbcr420_bi_full: {
      // Planar I420 (Y, then U, then V at quarter size) into Y and interleaved Cb Cr.
      cv::Mat i420;
      cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
      const int w = bgr.cols, h = bgr.rows;
      buffer = gfx::PixelBuffer::create(w, h, format);
      buffer->lock();
      i420.rowRange(0, h).copyTo(buffer->plane_mat(0));
      const cv::Mat u = i420.rowRange(h, h + h / 4).reshape(1, h / 2);
      const cv::Mat v = i420.rowRange(h + h / 4, h + h / 2).reshape(1, h / 2);
      cv::merge(std::vector<cv::Mat>{u, v}, buffer->plane_mat(1));
      buffer->unlock();
      break;
    }
  }
  return media::sim::make_video_buffer(buffer, media::Time::zero());
}

// Collects answers as they arrive on the main queue.
struct Answers {
  struct Delivery {
    Answer answer;
    bool on_main = false;
  };
  std::vector<Delivery> got;

  Completion completion() {
    return [this](std::optional<std::vector<Face>> faces, std::optional<base::Error> error) {
      got.push_back({{std::move(faces), std::move(error)}, dispatch::is_main_thread()});
    };
  }
  // Pumps the main loop until `n` answers arrived.
  bool wait_for(size_t n) {
    return dispatch::MainLoop::run_until([&] { return got.size() >= n; },
                                         testing::patient_seconds(60));
  }
};

// The faces of one frame, through the detector.
inline std::vector<Face> faces_of(Detector& detector, Input input) {
  Answers answers;
  detector.process(std::move(input), answers.completion());
  EXPECT_TRUE(answers.wait_for(1));
  if (answers.got.empty()) return {};
  const Answer& a = answers.got[0].answer;
  EXPECT_FALSE(a.error) << a.error->description;
  return a.faces.value_or(std::vector<Face>{});
}

}  // namespace plat::face::frames
