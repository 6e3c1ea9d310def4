// Cost of one photo from the video stream at 1280 x 720 (the session-queue work: the frame
// rendered to an image, its JPEG and cropped JPEG, the metadata merge, and the hand-off to the
// main queue) beside a plain copy of such a frame.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/dispatch/main_loop.h>
#include <plat/media/sample_buffer.h>

#include <molk_zuzo/engine/capture_engine.h>
#include <molk_zuzo/testing/quiet_engine_delegates.h>

namespace {

using namespace molk_zuzo;

// An engine whose recording session and last frame the benchmark sets, as a running capture
// would.
class BenchEngine : public CaptureEngine {
 public:
  using CaptureEngine::set_last_video_frame;
  using CaptureEngine::set_recording_session;
};

// Counts the photos delivered on the main queue.
class PhotoCounter : public testing::QuietVideoDelegate {
 public:
  int64_t delivered = 0;
  bool all_with_jpeg = true;

  void did_complete_photo_capture_from_video_frame(CaptureEngine&,
                                                   std::optional<plat::base::Dict> photo) override {
    ++delivered;
    all_with_jpeg = all_with_jpeg && photo && photo->count("CaptureEnginePhotoJPEGKey") == 1;
  }
};

// A camera-like 1280 x 720 BGRA frame: colour gradients under a fine checkerboard.
cv::Mat camera_picture() {
  cv::Mat bgra(720, 1280, CV_8UC4);
  for (int y = 0; y < bgra.rows; ++y)
    for (int x = 0; x < bgra.cols; ++x)
      bgra.at<cv::Vec4b>(y, x) = {static_cast<uchar>(((x / 4 + y / 4) % 2) ? 215 : 40),
                                  static_cast<uchar>(x * 255 / bgra.cols),
                                  static_cast<uchar>(y * 255 / bgra.rows), 255};
  return bgra;
}

void BM_PlainFrameCopy(benchmark::State& state) {
  const cv::Mat source = camera_picture();
  cv::Mat target(720, 1280, CV_8UC4);
  for (auto _ : state) {
    source.copyTo(target);
    benchmark::DoNotOptimize(target.data);
  }
}
BENCHMARK(BM_PlainFrameCopy);

void BM_PhotoFromVideoStream(benchmark::State& state) {
  plat::dispatch::MainLoop::adopt();
  const auto engine = std::make_shared<BenchEngine>();
  const auto counter = std::make_shared<PhotoCounter>();
  engine->set_video_delegate(counter);
  engine->session_queue()->sync([&] {
    engine->set_recording_session(CaptureEngineSession::make());
    engine->set_last_video_frame(plat::media::SampleBuffer::make_video(
        plat::gfx::PixelBuffer::from_mat(camera_picture(), plat::gfx::PixelFormat::bgra32),
        nullptr, {}));
  });
  engine->video_configuration()->set_aspect_ratio(
      CaptureEngineConfiguration::AspectRatio::standard_landscape());
  int64_t asked = 0;
  for (auto _ : state) {
    engine->capture_photo_from_video();
    ++asked;
    if (!plat::dispatch::MainLoop::run_until([&] { return counter->delivered == asked; }, 60)) {
      state.SkipWithError("a photo did not arrive within a minute");
      break;
    }
  }
  if (!counter->all_with_jpeg) state.SkipWithError("a photo came without its JPEG");
}
BENCHMARK(BM_PhotoFromVideoStream)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
