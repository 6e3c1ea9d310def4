// Engine cost per camera frame at 1280 x 720: from the source through the engine's raw-frame hook
// with recording off, and through the append to the clip with recording on. Compare with
// capture_bench: its plain copy of such a frame and its source-to-delegate cost without the
// engine. At 30 fps a frame may take at most 33 ms for recording to keep real time.

#include <benchmark/benchmark.h>

#include <atomic>

#include <plat/capture/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/sim.h>

#include <molk_zuzo/engine/capture_engine.h>
#include <molk_zuzo/testing/quiet_engine_delegates.h>

namespace {

using namespace molk_zuzo;

// Counts hooked, appended and skipped frames; every other notice is ignored.
class CountingVideoDelegate : public testing::QuietVideoDelegate {
 public:
  std::atomic<int64_t> hooked{0};
  std::atomic<int64_t> appended{0};
  std::atomic<int64_t> skipped{0};

  void will_process_raw_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                            plat::dispatch::QueueRef) override {
    ++hooked;
  }
  void did_append_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                      CaptureEngineSession&) override {
    ++appended;
  }
  void did_skip_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                    CaptureEngineSession&) override {
    ++skipped;
  }
};

// arg 0: recording off; 1: recording on. Each frame waits until the engine has handled it on the
// session queue (hook, and with recording the append); appended and skipped frames are counted.
void BM_EngineFrame(benchmark::State& state) {
  const bool recording = state.range(0) == 1;
  plat::dispatch::MainLoop::adopt();
  plat::fs::sim::ScratchDirectory sandbox;
  plat::fs::sim::set_sandbox(sandbox.path());
  auto spec = plat::capture::DeviceSpec::camera("bench", plat::capture::Position::back,
                                                plat::capture::synthetic_camera());
  spec.formats = {plat::capture::Format::sized(1280, 720)};
  spec.emission = plat::capture::Emission::manual;
  plat::capture::sim::Registry::install({spec});
  const auto camera = plat::capture::sim::Registry::devices().front();

  const auto engine = CaptureEngine::make();
  const auto delegate = std::make_shared<CountingVideoDelegate>();
  engine->set_video_delegate(delegate);
  engine->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
  engine->video_configuration()->set_preset(plat::capture::Preset::hd1280x720());
  if (!engine->start().ok()) state.SkipWithError("the engine did not start");
  // The set-up has run once the session queue has done the work queued before this.
  engine->execute_on_session_queue_inline_or_sync([] {});

  int64_t frames = 0;
  const auto capture_one = [&] {
    plat::capture::sim::emit(*camera, 1);
    ++frames;
    if (!plat::dispatch::MainLoop::run_until([&] { return delegate->hooked >= frames; }))
      state.SkipWithError("a frame was lost");
    engine->execute_on_session_queue_inline_or_sync([] {});
    plat::dispatch::MainLoop::drain();
  };
  capture_one();  // sets up the writer's video input
  if (recording) {
    engine->record();
    delegate->appended = 0;
    delegate->skipped = 0;
  }
  for (auto _ : state) capture_one();
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  plat::dispatch::MainLoop::run_until(
      [&] { return !recording || delegate->appended + delegate->skipped >= frames - 1; });
  state.counters["appended"] = static_cast<double>(delegate->appended.load());
  state.counters["skipped"] = static_cast<double>(delegate->skipped.load());

  bool paused = false;
  engine->pause([&] { paused = true; });
  plat::dispatch::MainLoop::run_until([&] { return paused; });
  engine->stop();
  plat::dispatch::MainLoop::run_until([&] { return !engine->capture_session_exists(); });
  plat::dispatch::MainLoop::drain();
  plat::capture::sim::Registry::remove_all();
  plat::fs::sim::reset();
}
BENCHMARK(BM_EngineFrame)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
