/*
 * Tests PixelBuffer against the simulated platform layer. Pixel memory is reachable only while the
 * buffer is locked, and locks nest by count. Per-buffer and global injected faults make locking or
 * creation fail. A bi-planar format exposes a luma plane and a half-size two-channel chroma plane.
 * Memory handed in through wrap goes back through the caller's release function. sim::reset on
 * tear-down keeps queued failures from reaching the next test.
 */
#include <plat/gfx/pixel_buffer.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <plat/gfx/sim.h>

namespace plat::gfx {
namespace {

class PixelBufferTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
};

TEST_F(PixelBufferTest, BaseAddressOnlyWhileLocked) {
  const auto buffer = PixelBuffer::create(6, 4, PixelFormat::bgra32);
  ASSERT_TRUE(buffer);
  // 6 pixels of 4 bytes each make 24 bytes per row.
  EXPECT_EQ(buffer->bytes_per_row(), 24u);
  EXPECT_EQ(buffer->plane_count(), 1u);
  EXPECT_EQ(buffer->base_address(), nullptr);
  EXPECT_TRUE(buffer->plane_mat().empty());
  ASSERT_TRUE(buffer->lock(LockFlags::read_only));
  // A second lock with other flags nests on top of the first, so the count reaches 2.
  ASSERT_TRUE(buffer->lock());
  EXPECT_EQ(buffer->lock_count(), 2);
  EXPECT_NE(buffer->base_address(), nullptr);
  EXPECT_EQ(buffer->plane_mat().size(), cv::Size(6, 4));
  buffer->unlock();
  // One unlock leaves the read-only lock holding, so the address stays. It goes once the count
  // reaches zero.
  EXPECT_NE(buffer->base_address(), nullptr);
  buffer->unlock(LockFlags::read_only);
  EXPECT_FALSE(buffer->is_locked());
  EXPECT_EQ(buffer->base_address(), nullptr);
}

TEST_F(PixelBufferTest, PerBufferFaults) {
  const auto buffer = PixelBuffer::create(2, 2, PixelFormat::argb32);
  buffer->sim_fail_lock(true);
  EXPECT_FALSE(buffer->lock());
  EXPECT_FALSE(buffer->is_locked());
  buffer->sim_fail_lock(false);
  // A lock can succeed yet give no address, which callers must check for separately.
  buffer->sim_no_base_address(true);
  ASSERT_TRUE(buffer->lock());
  EXPECT_EQ(buffer->base_address(), nullptr);
  buffer->unlock();
}

TEST_F(PixelBufferTest, BiPlanarHasHalfSizeChroma) {
  const auto buffer = PixelBuffer::create(5, 3, PixelFormat::ycbcr420_bi_full);
  ASSERT_TRUE(buffer);
  ASSERT_TRUE(buffer->lock());
  EXPECT_EQ(buffer->plane_count(), 2u);
  EXPECT_EQ(buffer->plane_mat(0).type(), CV_8UC1);
  EXPECT_EQ(buffer->plane_mat(1).type(), CV_8UC2);
  // The 5 x 3 luma plane gives (5 + 1) / 2 = 3 by (3 + 1) / 2 = 2 chroma samples, each two bytes.
  EXPECT_EQ(buffer->plane_mat(1).size(), cv::Size(3, 2));
  // Plane 2 does not exist, so it has no address.
  EXPECT_EQ(buffer->base_address(2), nullptr);
  buffer->unlock();
}

TEST_F(PixelBufferTest, WrapReleasesCallerMemoryWhenTheBufferDies) {
  void* memory = std::malloc(8 * 2 * 4);
  void* released = nullptr;
  // 32 bytes per row is 8 pixels times 4 bytes. The lambda records which pointer it was handed
  // before freeing it.
  auto buffer = PixelBuffer::wrap(8, 2, PixelFormat::bgra32, 32, memory,
                                  [&released](void* bytes) { released = bytes; std::free(bytes); });
  ASSERT_TRUE(buffer);
  ASSERT_TRUE(buffer->lock());
  EXPECT_EQ(buffer->base_address(), memory);
  buffer->unlock();
  // Dropping the only reference calls the release function with the original pointer.
  buffer.reset();
  EXPECT_EQ(released, memory);
}

TEST_F(PixelBufferTest, InjectedCreationFailuresLeaveTheMemoryToTheCaller) {
  // The two queued failures are used by the next two creations, whether by wrap or by create.
  sim::fail_next_pixel_buffer_creates(2);
  uint8_t memory[16] = {};
  bool released = false;
  EXPECT_FALSE(PixelBuffer::wrap(2, 2, PixelFormat::bgra32, 8, memory,
                                 [&released](void*) { released = true; }));
  // A failed wrap does not call the release function, so the memory is still the caller's.
  EXPECT_FALSE(released);
  EXPECT_FALSE(PixelBuffer::create(2, 2, PixelFormat::bgra32));
  // The queue is empty now, so creation succeeds.
  EXPECT_TRUE(PixelBuffer::create(2, 2, PixelFormat::bgra32));
  // Zero width fails with no injected fault.
  EXPECT_FALSE(PixelBuffer::create(0, 2, PixelFormat::bgra32));
}

}  // namespace
}  // namespace plat::gfx
