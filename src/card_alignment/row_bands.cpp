/*
 * Splits a row count into at most four contiguous bands. The first band runs on the calling thread
 * and the others run as blocks on the global user-initiated queue. The caller then waits on one
 * semaphore once for each queued band and rethrows the first stored failure in band order.
 */
#include "card_alignment/row_bands.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>

namespace molk_zuzo::card_alignment {
namespace {

constexpr int kMostBands = 4;
constexpr int kFewestRowsABand = 64;

int band_count(int count) {
  const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // Example: 300 rows on eight processors give 300 / 64 = 4 bands, while 100 rows give 1, so
  // anything under 128 rows runs entirely on the caller.
  return std::clamp(count / kFewestRowsABand, 1, std::min(processors, kMostBands));
}

}  // namespace

void run_in_row_bands(int count, const std::function<void(cv::Range)>& work) {
  const int bands = band_count(count);
  auto band = [&](int index) {
    // Integer division spreads any remainder over the bands, e.g. 10 rows in 3 bands give [0,3),
    // [3,6), [6,10).
    return cv::Range(count * index / bands, count * (index + 1) / bands);
  };
  std::vector<std::exception_ptr> failures(bands);
  auto run = [&](int index) {
    try {
      work(band(index));
    } catch (...) {
      failures[index] = std::current_exception();
    }
  };
  plat::dispatch::Semaphore finished;
  const auto queue = plat::dispatch::Queue::global(plat::dispatch::QoS::user_initiated);
  for (int index = 1; index < bands; ++index) {
    queue->async([&run, &finished, index] {
      run(index);
      finished.signal();
    });
  }
  run(0);
  // Each queued block signals once, so these bands - 1 waits end only after every block has run;
  // the blocks capture locals by reference, which this wait keeps alive.
  for (int index = 1; index < bands; ++index) finished.wait();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace molk_zuzo::card_alignment
