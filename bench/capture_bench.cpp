// Cost of one camera frame from its source to the sample-buffer delegate at 1280 x 720, beside a
// plain copy of such a frame (goal: at most two copies' worth of overhead over the source's own
// drawing), and the speed of the movie-file camera as a multiple of the file's real time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <opencv2/core.hpp>

#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/dispatch/queue.h>

namespace {

using namespace plat;

const std::string face_video = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";
constexpr double face_video_fps = 2997.0 / 125.0;

// Counts delivered frames; the benchmark waits for each one.
class CountingDelegate : public capture::SampleBufferDelegate {
 public:
  void did_output(capture::Output&, media::SampleBufferRef, capture::Connection&) override {
    std::lock_guard lock(mutex_);
    ++delivered_;
    arrived_.notify_all();
  }
  void wait_for(int64_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return delivered_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  int64_t delivered_ = 0;
};

// A running session on one manual camera, delivering to a counting delegate.
class Rig {
 public:
  explicit Rig(capture::DeviceSpec spec) {
    spec.emission = capture::Emission::manual;
    capture::sim::Registry::install({spec});
    camera_ = capture::sim::Registry::devices().front();
    output_->set_delegate(delegate_, dispatch::Queue::serial("bench.delegate"));
    session_->set_preset(capture::Preset::input_priority());
    session_->add_input(*capture::DeviceInput::make(camera_));
    session_->add_output(output_);
    session_->start_running();
  }
  ~Rig() {
    session_->stop_running();
    capture::sim::Registry::remove_all();
  }
  bool running() const { return session_->is_running(); }
  void capture_one() {
    capture::sim::emit(*camera_, 1);
    delegate_->wait_for(++emitted_);
  }

 private:
  capture::DevicePtr camera_;
  const capture::SessionPtr session_ = capture::Session::make();
  const std::shared_ptr<capture::VideoDataOutput> output_ = capture::VideoDataOutput::make();
  const std::shared_ptr<CountingDelegate> delegate_ = std::make_shared<CountingDelegate>();
  int64_t emitted_ = 0;
};

void BM_PlainFrameCopy(benchmark::State& state) {
  cv::Mat source(720, 1280, CV_8UC4, cv::Scalar(10, 20, 30, 255)), target(720, 1280, CV_8UC4);
  for (auto _ : state) {
    source.copyTo(target);
    benchmark::DoNotOptimize(target.data);
  }
}
BENCHMARK(BM_PlainFrameCopy);

void BM_SyntheticCameraToDelegate(benchmark::State& state) {
  auto spec = capture::DeviceSpec::camera("bench", capture::Position::back,
                                          capture::synthetic_camera());
  spec.formats = {capture::Format::sized(1280, 720)};
  Rig rig(spec);
  if (!rig.running()) state.SkipWithError("the session did not start");
  for (auto _ : state) rig.capture_one();
}
BENCHMARK(BM_SyntheticCameraToDelegate)->UseRealTime();

void BM_FileCameraToDelegate(benchmark::State& state) {
  auto spec = capture::DeviceSpec::camera(
      "bench", capture::Position::back,
      capture::file_camera(face_video, capture::Mount::as_sensor, true));
  spec.formats = {capture::Format::sized(720, 528)};
  Rig rig(spec);
  if (!rig.running()) state.SkipWithError("the session did not start");
  for (auto _ : state) rig.capture_one();
  // Frames per second over the file's own rate: above 1 is faster than real time.
  state.counters["real_time_factor"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / face_video_fps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileCameraToDelegate)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
