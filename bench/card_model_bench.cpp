// Cost of one admitted card frame at 1280 x 720 (scale to 300 x 300, RGB conversion, model
// invocation, formatting of the detections) with the float and the quantised card marker model,
// beside a plain copy of the same frame, so that the results read as multiples of a copy.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <plat/fs/sim.h>
#include <plat/gfx/pixel_buffer.h>

#include "card_marker_model.h"
#include "card_scene.h"
#include "controller/model_data_handler.h"
#include "model_pieces.h"

namespace {

// A marked front card: four corners, a symbol and the card-type patch.
cv::Mat card_frame_bgra(int width, int height) {
  const std::vector<tflite_gen::Marker> markers = {{0, 5, 6},   {0, 5, 23},  {0, 20, 6},
                                                   {0, 20, 23}, {1, 12, 10}, {5, 8, 15}};
  cv::Mat bgra;
  cv::cvtColor(tflite_gen::card_scene(width, height, markers, tflite_gen::CellRange{5, 6, 20, 23}),
               bgra, cv::COLOR_RGB2BGRA);
  return bgra;
}

void BM_PlainCopy(benchmark::State& state) {
  const cv::Mat frame = card_frame_bgra(1280, 720);
  for (auto _ : state) {
    cv::Mat copy = frame.clone();
    benchmark::DoNotOptimize(copy.data);
  }
}

void BM_AdmittedFrame(benchmark::State& state) {
  plat::fs::sim::ScratchDirectory scratch;
  plat::fs::sim::set_sandbox(scratch.path() + "/sandbox");
  plat::fs::sim::set_library_bundle(scratch.path());
  const bool quantized = state.range(0) != 0;
  const auto written =
      model_splitter::write_pieces(tflite_gen::build_card_marker_model({.quantized = quantized}),
                                   scratch.path() + "/MOLK-ZUZO.bundle");
  if (!written) {
    state.SkipWithError(written.error().description.c_str());
    return;
  }
  auto handler = molk_zuzo::ModelDataHandler::make(molk_zuzo::MobileNetSSD::model_info,
                                                   molk_zuzo::MobileNetSSD::labels_info, 1);
  if (!handler) {
    state.SkipWithError("the card model could not be loaded");
    return;
  }
  auto frame =
      plat::gfx::PixelBuffer::from_mat(card_frame_bgra(1280, 720), plat::gfx::PixelFormat::bgra32);
  for (auto _ : state) {
    auto result = handler->run_model(*frame);
    if (!result || result->inferences.size() != 6) {
      state.SkipWithError("the marked card was not found");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(quantized ? "quantised" : "float");
  handler.reset();
  plat::fs::sim::reset();
}

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_AdmittedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
