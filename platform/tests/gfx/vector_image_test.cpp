/*
 * Tests helpers over PixelBuffers. to_rgb888 packs a locked four-byte buffer into R, G, B triples
 * whatever its byte order. scale_4x8 resizes the locked pixels into a new matrix and keeps their
 * byte order. PixelBufferPool caps how many of its buffers are alive at once. Injected sim faults
 * make scaling and pool creation fail a set number of times, and one test checks that the count is
 * used up exactly once across threads.
 */
#include <plat/gfx/vector_image.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <plat/gfx/pixel_buffer_pool.h>
#include <plat/gfx/sim.h>

namespace plat::gfx {
namespace {

class VectorImageTest : public testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
};

// 2 x 2 buffer; pixel i has colour (R, G, B) = (10i + 1, 10i + 2, 10i + 3), alpha 200, laid out
// in the format's byte order.
std::shared_ptr<PixelBuffer> small_buffer(PixelFormat format) {
  auto buffer = PixelBuffer::create(2, 2, format);
  buffer->lock();
  cv::Mat m = buffer->plane_mat();
  for (int i = 0; i < 4; ++i) {
    const uint8_t r = uint8_t(10 * i + 1), g = uint8_t(10 * i + 2), b = uint8_t(10 * i + 3);
    cv::Vec4b& p = m.at<cv::Vec4b>(i / 2, i % 2);
    // Each format receives the same colours, laid out in its own byte order.
    if (format == PixelFormat::bgra32) p = {b, g, r, 200};
    if (format == PixelFormat::argb32) p = {200, r, g, b};
    if (format == PixelFormat::rgba32) p = {r, g, b, 200};
  }
  return buffer;  // left locked
}

TEST_F(VectorImageTest, Rgb888DropsAlphaInEveryFourByteOrder) {
  // Pixel i contributes (10i + 1, 10i + 2, 10i + 3) with alpha dropped: 1, 2, 3, then 11, 12, 13,
  // and so on.
  const std::vector<uint8_t> expected = {1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33};
  for (PixelFormat format : {PixelFormat::bgra32, PixelFormat::argb32, PixelFormat::rgba32}) {
    SCOPED_TRACE(static_cast<int>(format));
    const auto buffer = small_buffer(format);
    EXPECT_EQ(to_rgb888(*buffer), expected);
    buffer->unlock();
    EXPECT_FALSE(to_rgb888(*buffer));  // no base address once unlocked
  }
  const auto planar = PixelBuffer::create(2, 2, PixelFormat::ycbcr420_bi_full);
  planar->lock();
  // A bi-planar buffer has no four-byte pixels, so it gives nothing even while locked.
  EXPECT_FALSE(to_rgb888(*planar));
}

TEST_F(VectorImageTest, ScaleIsIndependentPerAxisAndKeepsByteOrder) {
  const auto buffer = small_buffer(PixelFormat::argb32);
  const auto same = scale_4x8(*buffer, 2, 2);
  ASSERT_TRUE(same);
  // Row 1, column 0 is pixel 2, still in A, R, G, B order as (200, 21, 22, 23).
  EXPECT_EQ(same->at<cv::Vec4b>(1, 0), cv::Vec4b(200, 21, 22, 23));
  const auto stretched = scale_4x8(*buffer, 4, 1);
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->size(), cv::Size(4, 1));
  // Column 0 averages pixel 0 (1, 2, 3) with pixel 2 (21, 22, 23), giving (11, 12, 13).
  EXPECT_EQ(stretched->at<cv::Vec4b>(0, 0), cv::Vec4b(200, 11, 12, 13));  // mean of the rows
  // A zero width fails.
  EXPECT_FALSE(scale_4x8(*buffer, 0, 3));

  sim::fail_next_scales(1);
  EXPECT_FALSE(scale_4x8(*buffer, 2, 2));
  EXPECT_TRUE(scale_4x8(*buffer, 2, 2));
  buffer->sim_no_base_address(true);
  // A locked buffer that gives no address also makes the scale fail.
  EXPECT_FALSE(scale_4x8(*buffer, 2, 2));
  buffer->unlock();
}

TEST_F(VectorImageTest, PoolLimitsLiveBuffersAndCanFail) {
  // At most 2 live 4 x 2 buffers.
  const auto pool = PixelBufferPool::make(4, 2, PixelFormat::bgra32, 2);
  auto first = pool->create_buffer();
  auto second = pool->create_buffer();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->format(), PixelFormat::bgra32);
  EXPECT_EQ(first->width(), 4);
  // A third buffer is refused while two are alive.
  EXPECT_FALSE(pool->create_buffer());
  first.reset();
  EXPECT_EQ(pool->buffers_alive(), 1);
  sim::fail_next_pool_buffers(1);
  // An injected failure fails even when the pool has room.
  EXPECT_FALSE(pool->create_buffer());
  EXPECT_TRUE(pool->create_buffer());
}

TEST_F(VectorImageTest, InjectedFailuresAreUsedUpExactlyOnceAcrossThreads) {
  const auto pool = PixelBufferPool::make(2, 2, PixelFormat::bgra32);
  // 25 failures are spread over 80 requests from four threads, and each failure must be used
  // exactly once.
  sim::fail_next_pool_buffers(25);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        auto buffer = pool->create_buffer();
        if (!buffer) {
          ++failures;
          continue;
        }
        buffer->lock(LockFlags::read_only);
        buffer->unlock(LockFlags::read_only);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 25);
  // Each loop iteration drops its buffer, so none stay alive.
  EXPECT_EQ(pool->buffers_alive(), 0);
}

}  // namespace
}  // namespace plat::gfx
