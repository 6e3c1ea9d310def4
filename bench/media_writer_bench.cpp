// Writing speed of the asset writer (1280 x 720 H.264 frames per second) and speed of the
// upright export of a 1280 x 720 clip to 540 x 960, as a multiple of real time; each beside a
// plain copy of a 1280 x 720 frame made in the same run ("copy_ms"), and the time of one frame
// as a multiple of that copy ("copies"). The clip is written from a few pixel buffers handed
// over in turn, as a camera hands over the buffers of its pool. Writing is measured alone and
// beside the face analyzer working on 30 camera frames a second; run the program under
// `taskset -c 0,1` for the figures on two cores.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <numbers>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <plat/av/asset.h>
#include <plat/av/asset_writer.h>
#include <plat/av/export_session.h>
#include <plat/av/settings_keys.h>
#include <plat/face/face_analyzer.h>
#include <plat/fs/sim.h>
#include <plat/media/sim.h>

#include "frame_copy.h"

namespace {

using namespace plat;

constexpr int width = 1280;
constexpr int height = 720;

base::Dict video_settings() {
  base::Dict compression = {{std::string(av::key::average_bit_rate), 5'000'000},
                            {std::string(av::key::allow_frame_reordering), false},
                            {std::string(av::key::expected_frame_rate), 30},
                            {std::string(av::key::max_key_frame_interval), 30}};
  return {{std::string(av::key::codec), std::string(av::codec::h264)},
          {std::string(av::key::width), width},
          {std::string(av::key::height), height},
          {std::string(av::key::compression), compression}};
}

// A few distinct moving pictures in pixel buffers, reused round robin.
std::vector<std::shared_ptr<gfx::PixelBuffer>> pictures() {
  std::vector<std::shared_ptr<gfx::PixelBuffer>> out;
  for (int i = 0; i < 8; ++i) {
    cv::Mat bgra(height, width, CV_8UC4, cv::Scalar(30, 60, 90, 255));
    cv::circle(bgra, {200 + i * 100, 360}, 120, cv::Scalar(250, 250, 250, 255), cv::FILLED);
    cv::putText(bgra, std::to_string(i), {40, 100}, cv::FONT_HERSHEY_SIMPLEX, 3,
                cv::Scalar(0, 0, 255, 255), 5);
    out.push_back(gfx::PixelBuffer::from_mat(bgra, gfx::PixelFormat::bgra32));
  }
  return out;
}

// Writes `frames` frames at 30 frames per second into `path`.
void write_clip(const std::string& path, int frames,
                const std::vector<std::shared_ptr<gfx::PixelBuffer>>& source) {
  auto writer = av::AssetWriter::make(fs::Url::file(path), av::FileType::mp4).value();
  auto input = av::WriterInput::make(media::MediaType::video, video_settings());
  input->set_expects_media_data_in_real_time(true);
  writer->add(input);
  writer->start_writing();
  writer->start_session(media::Time::zero());
  const media::Time frame = media::Time::make(1, 30);
  for (int i = 0; i < frames; ++i) {
    while (!input->is_ready_for_more_media_data()) std::this_thread::yield();
    input->append(media::sim::make_video_buffer(source[i % source.size()], frame * i, frame));
  }
  std::promise<void> done;
  writer->finish_writing([&] { done.set_value(); });
  done.get_future().wait();
}

// Writes 60-frame clips for as long as the benchmark runs.
void write_clips(benchmark::State& state) {
  const fs::sim::ScratchDirectory scratch;
  const auto source = pictures();
  const int frames = 60;
  int n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    write_clip(scratch.path() + "/clip" + std::to_string(n++) + ".mp4", frames, source);
  }
  const double seconds = bench::seconds_since(start);
  state.SetItemsProcessed(state.iterations() * frames);
  state.SetLabel("frames per second");
  bench::report_beside_copy(state, seconds / (state.iterations() * frames), width, height);
}

void BM_WriteClip720p(benchmark::State& state) { write_clips(state); }
BENCHMARK(BM_WriteClip720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the face analyzer on a 1280 x 720 frame 30 times a second on its own thread while alive.
class FaceAnalysisBeside {
 public:
  explicit FaceAnalysisBeside(std::unique_ptr<face::FaceAnalyzer> analyzer)
      : analyzer_(std::move(analyzer)), thread_([this] { run(); }) {}
  ~FaceAnalysisBeside() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar(90, 110, 120));
    cv::circle(frame, {width / 2, height / 2}, height / 4, cv::Scalar(150, 170, 200), cv::FILLED);
    auto due = std::chrono::steady_clock::now();
    while (!stop_) {
      benchmark::DoNotOptimize(analyzer_->analyze_frame(frame));
      due += std::chrono::microseconds(33'333);
      std::this_thread::sleep_until(due);  // the camera's pace
    }
  }
  std::unique_ptr<face::FaceAnalyzer> analyzer_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

void BM_WriteClip720pBesideFaceAnalysis(benchmark::State& state) {
  auto analyzer = face::FaceAnalyzer::load(MOLK_MODEL_DIR, 0.1);
  if (!analyzer) {
    state.SkipWithError("face models missing");
    return;
  }
  const FaceAnalysisBeside beside(std::move(*analyzer));
  write_clips(state);
}
BENCHMARK(BM_WriteClip720pBesideFaceAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportUpright720p(benchmark::State& state) {
  const fs::sim::ScratchDirectory scratch;
  const std::string raw = scratch.path() + "/raw.mp4";
  const int frames = 60;
  write_clip(raw, frames, pictures());
  const auto asset = av::Asset::open(fs::Url::file(raw));
  const av::Track track = asset->tracks(media::MediaType::video).front();
  av::LayerInstruction layer = av::LayerInstruction::for_track(track);
  layer.set_transform(geo::Transform::translation(height, 0).rotated(std::numbers::pi / 2),
                      media::Time::zero());
  const av::VideoComposition composition{
      {height, width}, media::Time::make(1, 30), {{{media::Time::zero(), asset->duration()}, {layer}}}};
  int n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto session = av::ExportSession::make(asset, av::ExportPreset::p960x540());
    session->set_video_composition(composition);
    session->set_output_url(fs::Url::file(scratch.path() + "/up" + std::to_string(n++) + ".mp4"));
    session->set_output_file_type(av::FileType::mp4);
    std::promise<void> done;
    session->export_async([&] { done.set_value(); });
    done.get_future().wait();
    if (session->status() != av::ExportStatus::completed) {
      state.SkipWithError("the export did not complete");
      return;
    }
  }
  const double seconds = bench::seconds_since(start);
  // Seconds of movie exported per second of wall time.
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * asset->duration().seconds(),
      benchmark::Counter::kIsRate);
  bench::report_beside_copy(state, seconds / (state.iterations() * frames), width, height);
}
BENCHMARK(BM_ExportUpright720p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
