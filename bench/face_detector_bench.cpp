// Face detector latency per 1280 x 720 camera frame on one thread, beside a plain copy of such a
// frame. The video frames are OpenCV's Megamind.avi (a film scene: faces that move, blink, leave
// and come back) scaled to the frame's height on a grey ground; the single frames hold the
// astronaut portrait from scikit-image.
//
// Goal: at most 10 ms per video frame with a face on one core (AnalyzeVideo, DetectorVideo), so
// that a 30 fps camera (a frame every 33 ms) never builds a growing backlog even on a busy
// machine (DetectorAt30fps measures that lag). The single frames run detection every time, as the first frame of a video does: a face
// the whole-frame pass finds (face:1), no face (face:0), and a face only the small-face passes
// find (face:2), which costs every pass; such frames are rare in a capture where the person faces
// the camera.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <plat/dispatch/main_loop.h>
#include <plat/face/face_analyzer.h>
#include <plat/face/landmark_detector.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sample_buffer.h>

namespace {

using namespace plat;

const char* const portrait = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
const char* const video = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

// The frames of the video, one after another, as 1280 x 720 BGR; starts over at the end.
class VideoFrames {
 public:
  VideoFrames() : capture_(video) {}
  bool ok() const { return capture_.isOpened(); }
  cv::Mat next() {
    cv::Mat picture;
    if (!capture_.read(picture)) {
      capture_.set(cv::CAP_PROP_POS_FRAMES, 0);
      if (!capture_.read(picture)) return {};
    }
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(90, 110, 120));
    const int width = picture.cols * 720 / picture.rows;
    cv::resize(picture, frame(cv::Rect((1280 - width) / 2, 0, width, 720)), {width, 720}, 0, 0,
               cv::INTER_LINEAR);
    return frame;
  }

 private:
  cv::VideoCapture capture_;
};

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

// The model core alone on an upright BGR frame, its faces found afresh as in a video's first
// frame: detection passes, then per face found the upright check and the landmark model twice.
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

// A BGRA camera buffer holding the BGR picture.
media::SampleBufferRef camera_frame(const cv::Mat& bgr) {
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  return media::SampleBuffer::make_video(
      gfx::PixelBuffer::from_mat(bgra, gfx::PixelFormat::bgra32), nullptr,
      {media::Time::make(1, 30), media::Time::zero(), media::Time::invalid()});
}

// Submits the frame and turns the main loop until the detector answers.
void answer(face::Detector& detector, face::Input input) {
  bool answered = false;
  detector.process(std::move(input),
                   [&](std::optional<std::vector<face::Face>>, std::optional<base::Error>) {
                     answered = true;
                   });
  dispatch::MainLoop::run_until([&] { return answered; }, 60);
}

// The model core on the video: faces followed from frame to frame, detection when due. Reading
// and scaling the video is not counted.
void AnalyzeVideo(benchmark::State& state) {
  VideoFrames frames;
  auto analyzer = face::FaceAnalyzer::load(MOLK_MODEL_DIR, 0.1);
  if (!frames.ok() || !analyzer) {
    state.SkipWithError("video or models missing");
    return;
  }
  size_t faces = 0, frames_seen = 0;
  const int passes_before = (*analyzer)->detection_passes();
  for (auto _ : state) {
    state.PauseTiming();
    const cv::Mat frame = frames.next();
    state.ResumeTiming();
    faces += (*analyzer)->analyze_frame(frame)->size();
    ++frames_seen;
  }
  state.counters["faces_per_frame"] = double(faces) / double(frames_seen);
  state.counters["detection_passes_per_frame"] =
      double((*analyzer)->detection_passes() - passes_before) / double(frames_seen);
}
BENCHMARK(AnalyzeVideo)->Unit(benchmark::kMillisecond);

// The whole detector on the video: each frame as a BGRA camera buffer, read, analysed and
// answered on the main queue before the next is submitted.
void DetectorVideo(benchmark::State& state) {
  VideoFrames frames;
  if (!frames.ok()) {
    state.SkipWithError("video missing");
    return;
  }
  auto detector = face::LandmarkDetector::make(face::Options{});
  for (auto _ : state) {
    state.PauseTiming();
    const auto frame = camera_frame(frames.next());
    state.ResumeTiming();
    answer(*detector, {frame, gfx::Orientation::up});
  }
}
BENCHMARK(DetectorVideo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole detector fed as a camera feeds it: a second of the video (played over and over, its
// jump back to the start a cut) submitted at 30 frames a second for ten seconds, each frame when
// it is due whatever the answers, while the main loop delivers them. Reports how long after its
// frame each answer comes: the mean, the mean over the last second and the largest. A detector
// that keeps up answers within a frame's time and its last second lags no more than its first;
// one that does not falls further behind every second.
void DetectorAt30fps(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int fps = 30;
  constexpr int run_frames = 10 * fps;
  VideoFrames frames;
  if (!frames.ok()) {
    state.SkipWithError("video missing");
    return;
  }
  std::vector<media::SampleBufferRef> clip;
  for (int i = 0; i < fps; ++i) clip.push_back(camera_frame(frames.next()));
  auto detector = face::LandmarkDetector::make(face::Options{});
  std::vector<double> lag_ms(run_frames);
  for (auto _ : state) {
    int answered = 0;
    const Clock::time_point start = Clock::now();
    const auto due = [&](int i) { return start + std::chrono::microseconds(i * 1000000 / fps); };
    for (int i = 0; i < run_frames; ++i) {
      for (Clock::time_point now = Clock::now(); now < due(i); now = Clock::now())
        dispatch::MainLoop::pump(std::chrono::duration<double>(due(i) - now).count());
      detector->process({clip[i % fps], gfx::Orientation::up},
                        [&, i](std::optional<std::vector<face::Face>>, std::optional<base::Error>) {
                          lag_ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - due(i)).count();
                          ++answered;
                        });
    }
    if (!dispatch::MainLoop::run_until([&] { return answered == run_frames; }, 120)) {
      state.SkipWithError("the detector did not answer every frame");
      return;
    }
  }
  state.counters["lag_mean_ms"] =
      std::accumulate(lag_ms.begin(), lag_ms.end(), 0.0) / run_frames;
  state.counters["lag_last_second_ms"] =
      std::accumulate(lag_ms.end() - fps, lag_ms.end(), 0.0) / fps;
  state.counters["lag_max_ms"] = *std::max_element(lag_ms.begin(), lag_ms.end());
}
BENCHMARK(DetectorAt30fps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
  const auto frame = camera_frame(stored);
  auto detector = face::LandmarkDetector::make(face::Options{});
  for (auto _ : state) answer(*detector, {frame, gfx::Orientation::right});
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
