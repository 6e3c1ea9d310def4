/*
 * Tests rendering between PixelBuffers and bitmaps through RenderImage and RenderContext. A buffer
 * is wrapped as a RenderImage, optionally turned, and then either drawn into a new bitmap over a
 * chosen rect or rendered into another buffer in that buffer's byte order. Bitmaps come out red
 * first whatever the source layout. An Image built from a RenderImage holds no bitmap but still
 * converts through to_mat. GPU availability and render failures come from sim, which is reset
 * after each test.
 */
#include <gtest/gtest.h>

#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/render_context.h>
#include <plat/gfx/sim.h>

namespace plat::gfx {
namespace {

class RenderTest : public testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
};

// A buffer whose bytes, in its own order, are `bytes` everywhere.
std::shared_ptr<PixelBuffer> filled(int width, int height, PixelFormat format, cv::Vec4b bytes) {
  // The buffer is locked only while filling, so it is returned unlocked.
  auto buffer = PixelBuffer::create(width, height, format);
  buffer->lock();
  // setTo writes the four bytes literally, so the caller gives them in the buffer's own order.
  buffer->plane_mat().setTo(cv::Scalar(bytes[0], bytes[1], bytes[2], bytes[3]));
  buffer->unlock();
  return buffer;
}

TEST_F(RenderTest, FrameImageMatrixIsInRgbaOrder) {
  // A pure-blue camera frame (bytes B, G, R, A) rendered to a bitmap, as the frame path does.
  const auto frame = filled(8, 4, PixelFormat::bgra32, {255, 0, 0, 255});
  const auto source = RenderImage::from_pixel_buffer(frame);
  const auto bitmap = RenderContext::make()->create_bitmap(*source, source->extent());
  ASSERT_TRUE(bitmap);
  const cv::Mat m = to_mat(Image::from_bitmap(bitmap));
  EXPECT_EQ(m.size(), cv::Size(8, 4));
  // The frame's B, G, R, A bytes (255, 0, 0, 255) read back as (0, 0, 255, 255), so the bitmap is
  // in R, G, B, A order.
  EXPECT_EQ(m.at<cv::Vec4b>(3, 7), cv::Vec4b(0, 0, 255, 255));

  const Image lazy = Image::from_render_image(source);
  // An Image built from a RenderImage has no bitmap yet, but to_mat still renders it in the same
  // red-first order.
  EXPECT_FALSE(lazy.bitmap());
  EXPECT_EQ(lazy.render_image(), source);
  EXPECT_EQ(to_mat(lazy).at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));
}

TEST_F(RenderTest, RenderImageOrientationAndCrop) {
  auto buffer = PixelBuffer::create(6, 2, PixelFormat::rgba32);
  buffer->lock();
  buffer->plane_mat().at<cv::Vec4b>(0, 0) = {9, 9, 9, 255};
  buffer->unlock();
  const auto turned = RenderImage::from_pixel_buffer(buffer)->oriented(Orientation::right);
  // Turning right swaps the 6 x 2 extent to 2 x 6.
  EXPECT_EQ(turned->extent(), geo::Rect(0, 0, 2, 6));
  const auto whole = RenderContext::make()->create_bitmap(*turned, turned->extent());
  // The stored top-left pixel lands at row 0, column 1 of the turned image.
  EXPECT_EQ(whole->pixels().at<cv::Vec4b>(0, 1), cv::Vec4b(9, 9, 9, 255));
  // The rect {1, 0, 5, 1} runs past the extent 2 wide, so it is clipped to the single column at x
  // 1.
  const auto part = RenderContext::make()->create_bitmap(*turned, {1, 0, 5, 1});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->width(), 1);
  EXPECT_EQ(part->pixels().at<cv::Vec4b>(0, 0), cv::Vec4b(9, 9, 9, 255));
  // A rect wholly outside gives no bitmap, and a null buffer gives no RenderImage.
  EXPECT_FALSE(RenderContext::make()->create_bitmap(*turned, {5, 5, 1, 1}));
  EXPECT_FALSE(RenderImage::from_pixel_buffer(nullptr));
}

TEST_F(RenderTest, RenderIntoBuffersWritesTheirByteOrder) {
  const auto source = RenderImage::from_pixel_buffer(filled(3, 2, PixelFormat::rgba32, {10, 20, 30, 255}));
  struct Case {
    PixelFormat format;
    cv::Vec4b bytes;
  };
  // The source R, G, B, A = (10, 20, 30, 255) must arrive as (30, 20, 10, 255) in a BGRA target
  // and as (255, 10, 20, 30) in an ARGB target.
  const Case cases[] = {{PixelFormat::rgba32, {10, 20, 30, 255}},
                        {PixelFormat::bgra32, {30, 20, 10, 255}},
                        {PixelFormat::argb32, {255, 10, 20, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    const auto target = PixelBuffer::create(4, 4, c.format);
    ASSERT_TRUE(RenderContext::make()->render(*source, *target));
    target->lock();
    EXPECT_EQ(target->plane_mat().at<cv::Vec4b>(1, 2), c.bytes);
    // The 3 x 2 source covers only part of the 4 x 4 target, so pixel (3, 3) stays all zero.
    EXPECT_EQ(target->plane_mat().at<cv::Vec4b>(3, 3), cv::Vec4b(0, 0, 0, 0));
    target->unlock();
  }
  const auto planar = PixelBuffer::create(4, 4, PixelFormat::ycbcr420_bi_full);
  // A bi-planar target is refused.
  EXPECT_FALSE(RenderContext::make()->render(*source, *planar));
}

TEST_F(RenderTest, BiPlanarFullRangeRendersToRgb) {
  auto buffer = PixelBuffer::create(2, 2, PixelFormat::ycbcr420_bi_full);
  buffer->lock();
  // Full-range luma 255 with neutral chroma 128 is white, so the pixel reads (255, 255, 255, 255).
  buffer->plane_mat(0).setTo(cv::Scalar(255));
  buffer->plane_mat(1).setTo(cv::Scalar(128, 128));
  buffer->unlock();
  const auto bitmap = RenderContext::make()->create_bitmap(
      *RenderImage::from_pixel_buffer(buffer), {0, 0, 2, 2});
  EXPECT_EQ(bitmap->pixels().at<cv::Vec4b>(1, 1), cv::Vec4b(255, 255, 255, 255));
}

TEST_F(RenderTest, GpuAvailabilityAndRenderFailures) {
  ASSERT_TRUE(GpuDevice::system_default());
  const auto gpu = RenderContext::make_gpu(GpuDevice::system_default());
  ASSERT_TRUE(gpu);
  EXPECT_TRUE(gpu->is_gpu());
  // A null device gives no GPU context.
  EXPECT_FALSE(RenderContext::make_gpu(nullptr));
  // Turning the GPU off afterwards hides the default device, but the context made earlier still
  // works below.
  sim::set_gpu_available(false);
  EXPECT_FALSE(GpuDevice::system_default());

  const auto source = RenderImage::from_pixel_buffer(filled(2, 2, PixelFormat::bgra32, {1, 2, 3, 255}));
  const auto target = PixelBuffer::create(2, 2, PixelFormat::bgra32);
  // The two queued failures hit the next bitmap and then the next render. The third call succeeds.
  sim::fail_next_renders(2);
  EXPECT_FALSE(gpu->create_bitmap(*source, source->extent()));
  EXPECT_FALSE(gpu->render(*source, *target));
  EXPECT_TRUE(gpu->create_bitmap(*source, source->extent()));
}

}  // namespace
}  // namespace plat::gfx
