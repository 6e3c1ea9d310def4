#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <plat/dispatch/main_loop.h>

int main(int argc, char** argv) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot see OpenCV's worker pool (TBB) hand out and join its stripes, so what
  // it sees done on a worker looks unordered with the caller; and whether OpenCV splits a loop at
  // all depends on the cores the process may use. Run on the calling thread, OpenCV's loops do
  // the same on 1, 2 or 8 cores. The library itself leaves this process-wide setting to its host.
  cv::setNumThreads(1);
#endif
  plat::dispatch::MainLoop::adopt();
  // Queue threads exist before most death tests: the child re-runs the program from the start
  // instead of forking a process with threads missing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
