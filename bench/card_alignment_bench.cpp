// Cost of the spectral sharpness measure and of card alignment on full camera frames, each
// beside a plain copy of a frame of the same size made in the same run ("copy_ms"), and as a
// multiple of that copy ("copies").

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/gfx/bitmap.h>

#include <molk_zuzo/card_alignment/opencv_wrapper.h>

#include "card_alignment/spectral_sharpness.h"
#include "frame_copy.h"

namespace {

using plat::geo::Point;

struct CardFrame {
  cv::Mat rgba;
  std::vector<Point> points;  // corners, then the front's landmark
};

// A textured frame with a card front turned a quarter turn, as the sensor of an upright phone
// sees it: the card's top edge runs up the left side, its landmark near the bottom-left corner.
CardFrame card_frame(int width, int height) {
  CardFrame frame{cv::Mat(height, width, CV_8UC4), {}};
  cv::RNG rng(7);
  rng.fill(frame.rgba, cv::RNG::UNIFORM, 0, 256);
  frame.rgba.reshape(1, height * width).col(3).setTo(255);
  const double unit = height * 0.8 / 84;  // the card's long side spans 80 % of the height
  const cv::Point2d origin((width - 53 * unit) / 2, height * 0.1);
  auto at = [&](double u, double v) {
    return cv::Point2d(origin.x + v * unit, origin.y + (84 - u) * unit);
  };
  const std::vector<cv::Point2d> corners{at(0, 0), at(84, 0), at(84, 53), at(0, 53)};
  std::vector<cv::Point> polygon(corners.begin(), corners.end());
  cv::fillConvexPoly(frame.rgba, polygon, cv::Scalar(200, 200, 200, 255));
  const cv::Point2d landmark = at(14, 14);
  cv::circle(frame.rgba, landmark, static_cast<int>(4 * unit), cv::Scalar(220, 0, 0, 255),
             cv::FILLED);
  for (const auto& c : {corners[2], corners[0], corners[3], corners[1], landmark}) {
    frame.points.push_back({c.x, c.y});
  }
  return frame;
}

// The measure itself; the public operation adds one system-log line per call.
void BM_SpectralSharpness(benchmark::State& state) {
  const CardFrame frame = card_frame(state.range(0), state.range(1));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(molk_zuzo::card_alignment::spectral_sharpness(frame.rgba));
  }
  bench::report_beside_copy(state, bench::seconds_since(start) / state.iterations(),
                            frame.rgba.cols, frame.rgba.rows);
}

void BM_AlignCard(benchmark::State& state) {
  const CardFrame frame = card_frame(state.range(0), state.range(1));
  const auto image = plat::gfx::Image::from_bitmap(plat::gfx::Bitmap::make(frame.rgba.clone()));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto card = molk_zuzo::OpenCVWrapper::align_id_card(image, frame.points, "cccd_mt");
    if (card.same_object(image)) state.SkipWithError("the card was not aligned");
    benchmark::DoNotOptimize(card);
  }
  bench::report_beside_copy(state, bench::seconds_since(start) / state.iterations(),
                            frame.rgba.cols, frame.rgba.rows);
}

void frame_sizes(benchmark::internal::Benchmark* b) {
  b->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SpectralSharpness)->Apply(frame_sizes);
BENCHMARK(BM_AlignCard)->Apply(frame_sizes);

}  // namespace

BENCHMARK_MAIN();
