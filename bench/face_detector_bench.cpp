// Face detector latency per 1280 x 720 camera frame on one thread, beside a plain copy of such a
// frame. The frame holds the astronaut portrait from scikit-image, enlarged to fill the height.

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "plat/dispatch/main_loop.h"
#include "plat/face/face_analyzer.h"
#include "plat/face/landmark_detector.h"
#include "plat/gfx/pixel_buffer.h"
#include "plat/media/sample_buffer.h"

namespace {

using namespace plat;

const char* const portrait = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// 1280 x 720 BGR: the portrait scaled to the frame's height in the middle, grey around it.
cv::Mat camera_scene(bool with_face) {
  cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(90, 110, 120));
  if (!with_face) return frame;
  const cv::Mat picture = cv::imread(portrait, cv::IMREAD_COLOR);
  if (picture.empty()) return {};
  cv::Mat scaled;
  cv::resize(picture, scaled, {720, 720}, 0, 0, cv::INTER_LINEAR);
  scaled.copyTo(frame(cv::Rect(280, 0, 720, 720)));
  return frame;
}

void FrameCopy(benchmark::State& state) {
  cv::Mat bgra;
  cv::cvtColor(camera_scene(true), bgra, cv::COLOR_BGR2BGRA);
  cv::Mat copy(bgra.size(), bgra.type());
  for (auto _ : state) {
    bgra.copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(FrameCopy)->Unit(benchmark::kMillisecond);

// The model core alone on an upright BGR frame: detection passes, then the landmark model per
// face found.
void AnalyzeFrame(benchmark::State& state) {
  const cv::Mat frame = camera_scene(state.range(0) != 0);
  auto analyzer = face::FaceAnalyzer::load(MOLK_MODEL_DIR, 0.1);
  if (frame.empty() || !analyzer) {
    state.SkipWithError("portrait or models missing");
    return;
  }
  size_t faces = 0;
  for (auto _ : state) faces = (*analyzer)->analyze(frame)->size();
  state.counters["faces"] = double(faces);
}
BENCHMARK(AnalyzeFrame)->Arg(1)->Arg(0)->ArgName("face")->Unit(benchmark::kMillisecond);

// The whole detector: a BGRA camera buffer lying on its side (turned upright by `right`), read,
// turned, analysed, and answered on the main queue.
void DetectorRoundTrip(benchmark::State& state) {
  cv::Mat upright = camera_scene(true);
  if (upright.empty()) {
    state.SkipWithError("portrait missing");
    return;
  }
  cv::Mat stored;
  cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE);  // 720 x 1280 upright again
  cv::cvtColor(stored, stored, cv::COLOR_BGR2BGRA);
  const auto frame = media::SampleBuffer::make_video(
      gfx::PixelBuffer::from_mat(stored, gfx::PixelFormat::bgra32), nullptr,
      {media::Time::make(1, 30), media::Time::zero(), media::Time::invalid()});
  auto detector = face::LandmarkDetector::make(face::Options{});
  for (auto _ : state) {
    bool answered = false;
    detector->process({frame, gfx::Orientation::right},
                      [&](std::optional<std::vector<face::Face>>, std::optional<base::Error>) {
                        answered = true;
                      });
    dispatch::MainLoop::run_until([&] { return answered; }, 60);
  }
}
BENCHMARK(DetectorRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  plat::dispatch::MainLoop::adopt();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
