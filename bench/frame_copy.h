#pragma once
// The yardstick of the benchmarks: the time of a plain copy of one RGBA frame, measured in the
// running program right after a benchmark's own loop, so that each figure is printed beside the
// copy of the same run and reads as a multiple of it on a quiet or a busy machine alike.
// Called on the benchmark's thread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <opencv2/core.hpp>

namespace bench {

// Wall-clock seconds since `start`.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median wall-clock seconds of a copy of a width x height RGBA frame.
inline double frame_copy_seconds(int width, int height) {
  const cv::Mat frame(height, width, CV_8UC4, cv::Scalar(30, 60, 90, 255));
  std::vector<double> samples;
  for (int i = 0; i < 101; ++i) {
    const auto start = std::chrono::steady_clock::now();
    cv::Mat copy = frame.clone();
    benchmark::DoNotOptimize(copy.data);
    samples.push_back(seconds_since(start));
  }
  std::nth_element(samples.begin(), samples.begin() + 50, samples.end());
  return samples[50];
}

// Adds the counters "copy_ms", the copy of a width x height frame in this run, and "copies",
// `seconds` (the time of one item of the benchmark) as a multiple of that copy.
inline void report_beside_copy(benchmark::State& state, double seconds, int width, int height) {
  const double copy = frame_copy_seconds(width, height);
  state.counters["copy_ms"] = copy * 1e3;
  state.counters["copies"] = seconds / copy;
}

}  // namespace bench
