/*
 * Tests the free helpers that turn frames into photos: cropping an image to an aspect ratio,
 * rendering a pixel buffer or sample through a context, creating a default context, and merging
 * TIFF additions into a sample's attachments. Each test calls a helper directly, with simulated
 * graphics; the fixture only resets that simulation afterwards. The crop cases use a bitmap whose
 * rows are numbered, so the first pixel of a crop tells which source row it starts on.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <plat/gfx/render_image.h>
#include <plat/gfx/sim.h>
#include <plat/imageio/property_keys.h>

#include <molk_zuzo/engine/capture_engine_photo_images.h>
#include <molk_zuzo/engine/capture_engine_photo_sample_metadata.h>

namespace molk_zuzo {
namespace {

namespace key = plat::imageio::key;

// Each row of the bitmap holds its own row number in every channel.
std::shared_ptr<const plat::gfx::Bitmap> numbered_rows(int width, int height) {
  cv::Mat rgba(height, width, CV_8UC4);
  // Row values go up to height − 1, so heights above 256 would wrap in 8-bit channels. The tests
  // use at most 100.
  for (int y = 0; y < height; ++y) rgba.row(y).setTo(cv::Scalar::all(y));
  return plat::gfx::Bitmap::make(rgba);
}

class PhotoImages : public ::testing::Test {
 protected:
  ~PhotoImages() override { plat::gfx::sim::reset(); }
};

TEST_F(PhotoImages, CropIsMeasuredInPointsAndCutInPixels) {
  // At scale 2, the 200 x 100 pixel bitmap measures 100 x 50 points.
  const auto image = plat::gfx::Image::from_bitmap(numbered_rows(200, 100), 2.0);  // 100 x 50 pt
  struct Case {
    double ratio;
    int first_row;
    int rows;  // 0: no image
  };
  const Case cases[] = {
      {0.25, 25, 50},  // 25 pt high from 12.5 pt
      {0.5, 0, 100},   // exactly the image
      {2.0, 0, 100},   // taller than the image: the part inside it
      {0.0, 0, 0},
      {std::numeric_limits<double>::infinity(), 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    const auto cropped = nx_cropped_image(image, c.ratio);
    if (c.rows == 0) {
      EXPECT_FALSE(cropped.has_value());
      continue;
    }
    ASSERT_TRUE(cropped.has_value());
    // The crop keeps the source scale and full width, and comes back upright.
    EXPECT_EQ(cropped->scale(), 2.0);
    EXPECT_EQ(cropped->orientation(), plat::gfx::Orientation::up);
    ASSERT_EQ(cropped->bitmap()->height(), c.rows);
    EXPECT_EQ(cropped->bitmap()->width(), 200);
    // Channel 0 of the first pixel is the number of the source row that the crop starts on.
    EXPECT_EQ(cropped->bitmap()->pixels().at<cv::Vec4b>(0, 0)[0], c.first_row);
  }
}

TEST_F(PhotoImages, CropOfAnImageWithoutBitmapGivesNone) {
  const auto buffer = plat::gfx::PixelBuffer::create(16, 16, plat::gfx::PixelFormat::bgra32);
  // This image is backed by a render image instead of a bitmap, so cropping has no pixels to cut.
  const auto image =
      plat::gfx::Image::from_render_image(plat::gfx::RenderImage::from_pixel_buffer(buffer));
  EXPECT_FALSE(nx_cropped_image(image, 0.5).has_value());
}

TEST_F(PhotoImages, PixelBufferIsRenderedLockedAndLetGo) {
  const auto context = create_default_ci_context();
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(context->is_gpu());
  const auto buffer = plat::gfx::PixelBuffer::create(32, 16, plat::gfx::PixelFormat::bgra32);
  const auto image = uiimage_with_pixel_buffer(*context, buffer);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), (plat::geo::Size{32, 16}));
  // A lock count of zero after a successful render shows that the buffer was unlocked again.
  EXPECT_EQ(buffer->lock_count(), 0);

  buffer->sim_fail_lock(true);
  EXPECT_FALSE(uiimage_with_pixel_buffer(*context, buffer).has_value());
  buffer->sim_fail_lock(false);
  plat::gfx::sim::fail_next_renders(1);
  EXPECT_FALSE(uiimage_with_pixel_buffer(*context, buffer).has_value());
  // The count is also zero after the render failure, so the failure path releases the lock too.
  EXPECT_EQ(buffer->lock_count(), 0);
  // A sample with no image buffer gives no image rather than an error.
  EXPECT_FALSE(uiimage_with_sample_buffer(
                   *context, plat::media::SampleBuffer::make_video(nullptr, nullptr, {}))
                   .has_value());
}

TEST_F(PhotoImages, NoContextWithoutAGpuDeviceUnlessOneIsGiven) {
  // The device is fetched before the GPU is switched off, so it can still be passed in explicitly
  // afterwards.
  const auto device = plat::gfx::GpuDevice::system_default();
  plat::gfx::sim::set_gpu_available(false);
  EXPECT_EQ(create_default_ci_context(), nullptr);
  EXPECT_NE(create_default_ci_context(device), nullptr);
}

TEST_F(PhotoImages, AdditionsBecomeTheTiffDictionaryUnlessOneIsAttached) {
  const plat::base::Dict additions{{std::string(key::tiff_software), "CaptureEngine"},
                                   {std::string(key::tiff_artist), "engine"}};
  // Has no attachments, so it also serves as the source for the "none attached" case.
  const auto frame = plat::media::SampleBuffer::make_video(nullptr, nullptr, {});
  struct Case {
    const char* what;
    std::optional<plat::base::Value> attached;
    plat::base::Dict merged;
  };
  const Case cases[] = {
      {"none attached", std::nullopt, additions},
      {"not a dictionary", plat::base::Value("text"), additions},
      {"own entries win",
       plat::base::Dict{{std::string(key::tiff_artist), "camera"}, {"Model", "X1"}},
       {{std::string(key::tiff_software), "CaptureEngine"},
        {std::string(key::tiff_artist), "camera"},
        {"Model", "X1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Attaching as should_not_propagate lets the mode check below show that the merge sets
    // should_propagate.
    const auto source =
        c.attached ? frame->with_attachment(std::string(key::tiff), *c.attached,
                                            plat::media::AttachmentMode::should_not_propagate)
                   : frame;
    const auto merged = append_metadata_additions(source, additions);
    EXPECT_EQ(merged->attachment(key::tiff), plat::base::Value(c.merged));
    EXPECT_EQ(merged->attachment_mode(key::tiff), plat::media::AttachmentMode::should_propagate);
    EXPECT_EQ(sample_buffer_metadata(merged),
              (plat::base::Dict{{std::string(key::tiff), c.merged}}));
  }
  // The first case passed frame itself, so this shows that the merge returned a new sample and
  // left frame without metadata.
  EXPECT_FALSE(sample_buffer_metadata(frame).has_value());
}

}  // namespace
}  // namespace molk_zuzo
