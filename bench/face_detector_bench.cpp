// Face detector latency per 1280 x 720 camera frame on one thread, beside a plain copy of such a
// frame. The frames hold the astronaut portrait from scikit-image on a grey ground.
//
// Goal: a camera delivers a frame every 33 ms at 30 fps, and the detector works its frames one
// after another, so each kind of frame it usually sees must cost well under 33 ms or its queue
// grows: a frame with a face the whole-frame pass finds (face:1) and a frame without a face
// (face:0). A face only the small-face passes find (face:2) costs every pass plus the landmark
// model; such frames are rare in a capture where the person faces the camera.

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/dispatch/main_loop.h>
#include <plat/face/face_analyzer.h>
#include <plat/face/landmark_detector.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sample_buffer.h>

namespace {

using namespace plat;

const char* const portrait = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

enum Scene { no_face = 0, face = 1, small_face = 2 };

// 1280 x 720 BGR, grey, with the portrait: for `face` scaled to the frame's height in the middle
// (her face about 0.18 of the height), for `small_face` scaled to 560 pixels (her face about 0.14
// of the height, too small for the whole-frame pass).
cv::Mat camera_scene(Scene scene) {
  cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(90, 110, 120));
  if (scene == no_face) return frame;
  const cv::Mat picture = cv::imread(portrait, cv::IMREAD_COLOR);
  if (picture.empty()) return {};
  const int side = scene == face ? 720 : 560;
  cv::Mat scaled;
  cv::resize(picture, scaled, {side, side}, 0, 0, cv::INTER_LINEAR);
  scaled.copyTo(frame(cv::Rect((1280 - side) / 2, 720 - side, side, side)));
  return frame;
}

void FrameCopy(benchmark::State& state) {
  cv::Mat bgra;
  cv::cvtColor(camera_scene(face), bgra, cv::COLOR_BGR2BGRA);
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
  const cv::Mat frame = camera_scene(Scene(state.range(0)));
  auto analyzer = face::FaceAnalyzer::load(MOLK_MODEL_DIR, 0.1);
  if (frame.empty() || !analyzer) {
    state.SkipWithError("portrait or models missing");
    return;
  }
  size_t faces = 0;
  for (auto _ : state) faces = (*analyzer)->analyze(frame)->size();
  state.counters["faces"] = double(faces);
}
BENCHMARK(AnalyzeFrame)
    ->Arg(face)
    ->Arg(no_face)
    ->Arg(small_face)
    ->ArgName("face")
    ->Unit(benchmark::kMillisecond);

// The whole detector: a BGRA camera buffer lying on its side (turned upright by `right`), read,
// turned, analysed, and answered on the main queue.
void DetectorRoundTrip(benchmark::State& state) {
  cv::Mat upright = camera_scene(face);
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
