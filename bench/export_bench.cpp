// Speed of the session exporter re-encoding a 1280 x 720 clip with audio, as a multiple of real
// time, and of GIF encoding, per frame; beside a plain copy of a frame of the same size, so
// that the results read as multiples of a copy.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <plat/av/asset_writer.h>
#include <plat/av/settings_keys.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/sim.h>
#include <plat/imageio/destination.h>
#include <plat/imageio/property_keys.h>
#include <plat/media/sim.h>

#include <molk_zuzo/export/capture_engine_session_exporter.h>

#include "frame_copy.h"

namespace {

using namespace plat;

constexpr int clip_frames = 60;

// A moving picture: a bright disc crossing a dark field, with the frame number.
cv::Mat moving_picture(int width, int height, int index) {
  cv::Mat bgra(height, width, CV_8UC4, cv::Scalar(60, 40, 20, 255));
  cv::circle(bgra, {width / 8 + index * width / 80, height / 2}, height / 5,
             cv::Scalar(240, 230, 200, 255), cv::FILLED);
  cv::putText(bgra, std::to_string(index), {width / 30, height / 6}, cv::FONT_HERSHEY_SIMPLEX,
              height / 240.0, cv::Scalar(0, 0, 255, 255), 3);
  return bgra;
}

base::Dict h264(int width, int height) {
  return {{std::string(av::key::codec), std::string(av::codec::h264)},
          {std::string(av::key::width), width},
          {std::string(av::key::height), height},
          {std::string(av::key::compression),
           base::Dict{{std::string(av::key::average_bit_rate), 5'000'000},
                      {std::string(av::key::max_key_frame_interval), 30}}}};
}

base::Dict aac() {
  return {{std::string(av::key::format_id), static_cast<int64_t>(av::audio_format::mpeg4_aac)},
          {std::string(av::key::sample_rate), 44'100},
          {std::string(av::key::channels), 1}};
}

// Appends once the input has room.
void append(av::WriterInput& input, media::SampleBufferRef sample) {
  while (!input.is_ready_for_more_media_data()) std::this_thread::yield();
  input.append(std::move(sample));
}

// A 2 s clip of 1280 x 720 frames at 30 a second with a tone.
void write_source(const std::string& path) {
  auto writer = *av::AssetWriter::make(fs::Url::file(path), av::FileType::mp4);
  auto video = av::WriterInput::make(media::MediaType::video, h264(1280, 720));
  auto audio = av::WriterInput::make(media::MediaType::audio, aac());
  writer->add(video);
  writer->add(audio);
  writer->start_writing();
  writer->start_session(media::Time::zero());
  const media::Time frame = media::Time::make(1, 30);
  for (int i = 0; i < clip_frames; ++i) {
    append(*video,
           media::sim::make_video_buffer(
               gfx::PixelBuffer::from_mat(moving_picture(1280, 720, i), gfx::PixelFormat::bgra32),
               frame * i, frame));
  }
  for (int64_t done = 0; done < 44'100 * clip_frames / 30; done += 1'024) {
    append(*audio, media::sim::make_audio_buffer(
                       {.presentation = media::Time::make(done, 44'100), .tone_hz = 440}));
  }
  std::promise<void> finished;
  writer->finish_writing([&] { finished.set_value(); });
  finished.get_future().wait();
}

void BM_PlainCopy(benchmark::State& state) {
  const cv::Mat frame =
      moving_picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
  for (auto _ : state) {
    cv::Mat copy = frame.clone();
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_PlainCopy)->Args({1280, 720})->Args({640, 360});

void BM_SessionExport720p(benchmark::State& state) {
  const fs::sim::ScratchDirectory scratch;
  const std::string source = scratch.path() + "/source.mp4";
  write_source(source);
  const auto asset = av::Asset::open(fs::Url::file(source));
  int n = 0;
  for (auto _ : state) {
    const auto exporter = molk_zuzo::CaptureEngineSessionExporter::make(asset);
    exporter->set_output_url(fs::Url::file(scratch.path() + "/out" + std::to_string(n++) + ".mp4"));
    exporter->set_video_output_configuration(h264(1280, 720));
    exporter->set_audio_output_configuration(aac());
    std::atomic<bool> done = false;
    bool completed = false;
    exporter->export_asset(nullptr, nullptr, [&](auto result) {
      completed = result.ok() && *result == av::ExportStatus::completed;
      done = true;
    });
    if (!dispatch::MainLoop::run_until([&] { return done.load(); }, 600) || !completed) {
      state.SkipWithError("the export did not complete");
      return;
    }
  }
  // Seconds of movie exported per second of wall time.
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * asset->duration().seconds(),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionExport720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The moving picture as a photograph would show it: a soft gradient behind, sensor noise on top,
// thousands of colours.
cv::Mat photographic_picture(int width, int height, int index) {
  cv::Mat bgra = moving_picture(width, height, index);
  cv::Mat gradient(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      gradient.at<cv::Vec4b>(y, x) = {static_cast<uchar>(x * 96 / width),
                                      static_cast<uchar>(y * 96 / height), 48, 0};
    }
  }
  cv::Mat noise(height, width, CV_8UC4);
  cv::randu(noise, cv::Scalar::all(0), cv::Scalar(12, 12, 12, 0));
  cv::add(bgra, gradient, bgra);
  cv::add(bgra, noise, bgra);
  return bgra;
}

// 4096 colours that differ only in red and the top of green, as in red gradients: a colour
// table that hashed by its low bits would crowd them into a few slots.
cv::Mat high_bit_colours_picture(int width, int height) {
  cv::Mat bgra(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bgra.at<cv::Vec4b>(y, x) = {0, static_cast<uchar>(16 * (y % 16)),
                                  static_cast<uchar>(x % 256), 255};
    }
  }
  return bgra;
}

enum class GifPicture { few_colours, photographic, high_bit_colours };

cv::Mat gif_picture(GifPicture kind, int width, int height, int index) {
  switch (kind) {
    case GifPicture::few_colours: return moving_picture(width, height, index);
    case GifPicture::photographic: return photographic_picture(width, height, index);
    case GifPicture::high_bit_colours: return high_bit_colours_picture(width, height);
  }
  return {};
}

// Per frame, beside a frame copy. Argument 2: 0 for a picture of a few flat colours (kept
// exactly), 1 for a photographic one (quantised), 2 for colours apart only in their high bits
// (quantised).
void BM_GifEncoding(benchmark::State& state) {
  const fs::sim::ScratchDirectory scratch;
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto kind = static_cast<GifPicture>(state.range(2));
  constexpr int frames = 10;
  std::vector<std::shared_ptr<const gfx::Bitmap>> bitmaps;
  for (int i = 0; i < frames; ++i) {
    cv::Mat rgba;
    cv::cvtColor(gif_picture(kind, width, height, i), rgba, cv::COLOR_BGRA2RGBA);
    bitmaps.push_back(gfx::Bitmap::make(rgba));
  }
  const base::Dict delay = {{std::string(imageio::key::gif),
                             base::Dict{{std::string(imageio::key::gif_delay_time), 0.1}}}};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto destination = imageio::Destination::make(fs::Url::file(scratch.path() + "/anim.gif"),
                                                  imageio::Type::gif, frames);
    for (const auto& bitmap : bitmaps) (void)(*destination)->add_image(bitmap, delay);
    benchmark::DoNotOptimize((*destination)->finalize().ok());
  }
  const double seconds = bench::seconds_since(start);
  state.SetItemsProcessed(state.iterations() * frames);
  constexpr const char* labels[] = {"items: frames, few colours", "items: frames, photographic",
                                    "items: frames, high-bit colours"};
  state.SetLabel(labels[static_cast<int>(kind)]);
  bench::report_beside_copy(state, seconds / (state.iterations() * frames), width, height);
}
BENCHMARK(BM_GifEncoding)
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({640, 360, 1})
    ->Args({640, 360, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  plat::dispatch::MainLoop::adopt();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
