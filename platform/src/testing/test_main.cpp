#include <gtest/gtest.h>

#include "plat/dispatch/main_loop.h"

int main(int argc, char** argv) {
  plat::dispatch::MainLoop::adopt();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
