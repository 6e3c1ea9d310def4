#include <gtest/gtest.h>

#include <plat/dispatch/main_loop.h>

int main(int argc, char** argv) {
  plat::dispatch::MainLoop::adopt();
  // Queue threads exist before most death tests: the child re-runs the program from the start
  // instead of forking a process with threads missing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
