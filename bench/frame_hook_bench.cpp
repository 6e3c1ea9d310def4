// Cost of one 1280 x 720 camera frame through the controller's frame hook, beside a plain copy of
// such a frame: in face mode up to the face verdict on the main queue (the face detector's own
// work included), in card mode with the card model admitting every frame (virtual time moves
// 200 ms between frames) up to the card verdict; and the hook's own image work alone, the images
// it makes of a frame for the detectors (face mode: the frame image and the turned, mirrored face
// image; card mode: the frame image and the card model's input buffer).

#include <benchmark/benchmark.h>

#include <chrono>

#include <opencv2/core.hpp>

#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/sim.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sim.h>

#include <molk_zuzo/molkekyc.h>

#include "controller/frame_images.h"
#include "controller/image_buffer.h"
#include "frame_copy.h"

namespace {

using namespace molk_zuzo;
using plat::dispatch::MainLoop;

constexpr int width = 1280;
constexpr int height = 720;

// Fine random detail, opaque as a camera's frames are.
cv::Mat textured_frame() {
  cv::Mat picture(height, width, CV_8UC4);
  cv::RNG(3).fill(picture, cv::RNG::UNIFORM, 0, 256);
  cv::insertChannel(cv::Mat(height, width, CV_8UC1, cv::Scalar(255)), picture, 3);
  return picture;
}

plat::media::SampleBufferRef sample_of(const cv::Mat& bgra) {
  return plat::media::sim::make_video_buffer(
      plat::gfx::PixelBuffer::from_mat(bgra.clone(), plat::gfx::PixelFormat::bgra32),
      plat::media::Time::zero());
}

// Counts the verdicts a controller sends.
class CountingHost : public MOLKEKYCFaceDetectorDelegate, public MOLKEKYCIdCardDetectorDelegate {
 public:
  void face_detection_result(bool, std::optional<plat::gfx::Image>) override { ++verdicts; }
  void face_detection_capture_photo(const plat::gfx::Image&) override {}
  void id_card_detection_result(bool, std::optional<IdCardResult>) override { ++verdicts; }
  int verdicts = 0;
};

void BM_PlainFrameCopy(benchmark::State& state) {
  const cv::Mat frame = textured_frame();
  for (auto _ : state) {
    cv::Mat copy = frame.clone();
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_PlainFrameCopy)->Unit(benchmark::kMillisecond);

void run_hook(benchmark::State& state, DetectType type) {
  MainLoop::adopt();
  plat::clock::sim::use_virtual_time();
  plat::fs::sim::ScratchDirectory sandbox;
  plat::fs::sim::set_sandbox(sandbox.path());
  plat::fs::sim::set_library_bundle(MOLK_RESOURCE_DIR);
  const auto engine = CaptureEngine::shared();
  {
    auto controller = MOLKEKYC::make({0, 0, 360, 640});
    auto host = std::make_shared<CountingHost>();
    controller->set_face_detector_delegate(host);
    controller->set_id_card_detector_delegate(host);
    controller->set_is_type(type);
    controller->session_did_start(*engine);
    const auto frame = sample_of(textured_frame());
    for (auto _ : state) {
      const int before = host->verdicts;
      controller->will_process_raw_video_sample_buffer(*engine, frame, engine->session_queue());
      if (!MainLoop::run_until([&] { return host->verdicts > before; })) {
        state.SkipWithError("no verdict");
        break;
      }
      state.PauseTiming();
      MainLoop::advance(0.2);
      state.ResumeTiming();
    }
  }
  MainLoop::drain();
  plat::fs::sim::reset();
  plat::clock::sim::reset();
}

void BM_FrameHookFaceMode(benchmark::State& state) { run_hook(state, DetectType::face); }
BENCHMARK(BM_FrameHookFaceMode)->Unit(benchmark::kMillisecond);

void BM_FrameHookCardMode(benchmark::State& state) { run_hook(state, DetectType::id_card); }
BENCHMARK(BM_FrameHookCardMode)->Unit(benchmark::kMillisecond);

void BM_FrameHookOwnWorkFaceMode(benchmark::State& state) {
  const auto frame = sample_of(textured_frame());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto image = frame_image(*frame);
    if (!image) {
      state.SkipWithError("no frame image");
      break;
    }
    benchmark::DoNotOptimize(face_image(*image, plat::capture::Position::front));
  }
  bench::report_beside_copy(state, bench::seconds_since(start) / state.iterations(), width, height);
}
BENCHMARK(BM_FrameHookOwnWorkFaceMode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameHookOwnWorkCardMode(benchmark::State& state) {
  const auto frame = sample_of(textured_frame());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto image = frame_image(*frame);
    if (!image || !buffer(*image)) {
      state.SkipWithError("no card model input");
      break;
    }
  }
  bench::report_beside_copy(state, bench::seconds_since(start) / state.iterations(), width, height);
}
BENCHMARK(BM_FrameHookOwnWorkCardMode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
