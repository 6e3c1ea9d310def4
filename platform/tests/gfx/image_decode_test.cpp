/*
 * Checks that Image::from_data decodes PNG and JPEG files to exactly the pixels OpenCV's decoder
 * gives, once those are turned into RGBA. Files come from OpenCV's encoder, and also from libpng
 * and libjpeg directly for kinds written here with those libraries: grey with alpha, low bit
 * depths, palettes, transparency chunks, interlacing, EXIF in PNG and CMYK. JPEG files with EXIF
 * come from the shared picture_bytes helpers. Truncated files check that both decoders fail or
 * succeed together, and a JPEG cut in half must still give an image of full size.
 */
#include <plat/gfx/image.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>

#include <plat/gfx/opencv_bridge.h>
#include <plat/testing/picture_bytes.h>

namespace plat::gfx {
namespace {

using Bytes = std::vector<uint8_t>;
using plat::testing::exif_orientation_block;
using plat::testing::varied_pixels;
using plat::testing::with_exif_orientation;

// The pixels OpenCV's decoder gives for a file, as an image holds them: with alpha when the file
// has it (16-bit samples rounded), else in colour with the EXIF orientation applied.
std::optional<cv::Mat> opencv_decoded(const Bytes& file) {
  const cv::Mat raw = cv::imdecode(file, cv::IMREAD_UNCHANGED);
  if (raw.empty()) return std::nullopt;
  cv::Mat rgba;
  if (raw.channels() == 4) {
    cv::Mat eight_bit = raw;
    // Scaling by 1 / 257 maps 65535 to 255 and rounds the rest, for example 32896 to 128.
    if (raw.depth() == CV_16U) raw.convertTo(eight_bit, CV_8U, 1.0 / 257.0);
    cv::cvtColor(eight_bit, rgba, cv::COLOR_BGRA2RGBA);
  } else {
    // Files without alpha are decoded again with IMREAD_COLOR, which gives three channels and
    // applies the EXIF orientation.
    cv::cvtColor(cv::imdecode(file, cv::IMREAD_COLOR), rgba, cv::COLOR_BGR2RGBA);
  }
  return rgba;
}

// EXPECT_TRUE lets a failed encoding return empty bytes; the ASSERT_FALSE on an empty file then
// stops that case.
Bytes encoded(const char* ext, const cv::Mat& pixels, std::vector<int> params = {}) {
  Bytes file;
  EXPECT_TRUE(cv::imencode(ext, pixels, file, params));
  return file;
}

// What libpng writes beyond the samples.
struct PngKind {
  int colour_type;
  int bit_depth = 8;
  std::vector<png_color> palette = {};
  Bytes transparent_indices = {};
  // A single colour marked transparent in the tRNS chunk, used for grey and RGB files.
  std::optional<png_color_16> transparent_colour = {};
  int interlace = PNG_INTERLACE_NONE;
  // Written into the file as an eXIf chunk built by exif_orientation_block.
  std::optional<int> exif_orientation = {};
};

// libpng's write callback: the I/O pointer is the Bytes given to png_set_write_fn, and each chunk
// of output is added to its end.
void append(png_structp png, png_bytep bytes, png_size_t size) {
  auto& out = *static_cast<Bytes*>(png_get_io_ptr(png));
  out.insert(out.end(), bytes, bytes + size);
}

// A PNG file of `samples` (rows packed as the kind says), written by libpng.
Bytes png_file(const PngKind& kind, int width, int height, const Bytes& samples) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The structs are freed and empty bytes returned,
  // which the later check on empty files rejects.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng failed";
    return {};
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, width, height, kind.bit_depth, kind.colour_type, kind.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!kind.palette.empty())
    png_set_PLTE(png, info, kind.palette.data(), static_cast<int>(kind.palette.size()));
  if (!kind.transparent_indices.empty() || kind.transparent_colour) {
    // png_set_tRNS takes the index list and a colour together, so a missing colour is passed as
    // zeros.
    png_color_16 colour = kind.transparent_colour.value_or(png_color_16{});
    png_set_tRNS(png, info, kind.transparent_indices.data(),
                 static_cast<int>(kind.transparent_indices.size()), &colour);
  }
  Bytes exif;
  if (kind.exif_orientation) {
    exif = exif_orientation_block(*kind.exif_orientation);
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
  }
  png_write_info(png, info);
  // The row size comes from splitting the samples evenly across the rows, so samples must hold
  // exactly height packed rows. At 4 bits, 6 pixels take 3 bytes a row, so 2 rows need 6 bytes.
  const size_t row_bytes = samples.size() / static_cast<size_t>(height);
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(&samples[y * row_bytes]));
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Fixed bytes (i * 37 + i / 7) % modulo; for example, i = 8 gives 297 % 256 = 41. A modulo of 4
// keeps the indices inside the four-entry palette.
Bytes varied_samples(size_t count, int modulo = 256) {
  Bytes samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint8_t>((i * 37 + i / 7) % modulo);
  return samples;
}

// A CMYK JPEG file, written by libjpeg.
Bytes cmyk_jpeg(int width, int height) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr error{};
  jpeg.err = jpeg_std_error(&error);
  jpeg_create_compress(&jpeg);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates the output buffer itself, so it is copied into Bytes and then released
  // with std::free.
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = width;
  jpeg.image_height = height;
  jpeg.input_components = 4;
  jpeg.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&jpeg);
  jpeg_start_compress(&jpeg, TRUE);
  // The four CMYK samples of each pixel lie side by side, width * 4 bytes a row.
  const Bytes samples = varied_samples(static_cast<size_t>(width * height * 4));
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&samples[jpeg.next_scanline * width * 4]);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

TEST(ImageDecode, GivesThePixelsOpenCvGives) {
  struct Case {
    std::string name;
    Bytes file;
  };
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 99, 199}};
  std::vector<Case> cases = {
      {"PNG grey", encoded(".png", varied_pixels(7, 5, CV_8UC1))},
      {"PNG colour", encoded(".png", varied_pixels(13, 3, CV_8UC3))},
      {"PNG colour with alpha", encoded(".png", varied_pixels(5, 4, CV_8UC4))},
      {"PNG grey, 16-bit", encoded(".png", varied_pixels(6, 3, CV_16UC1))},
      {"PNG colour, 16-bit", encoded(".png", varied_pixels(3, 6, CV_16UC3))},
      {"PNG colour with alpha, 16-bit", encoded(".png", varied_pixels(4, 4, CV_16UC4))},
      {"PNG one bit a pixel",
       encoded(".png", varied_pixels(9, 3, CV_8UC1) > 128, {cv::IMWRITE_PNG_BILEVEL, 1})},
      {"PNG grey with alpha", png_file({PNG_COLOR_TYPE_GRAY_ALPHA}, 5, 3, varied_samples(30))},
      {"PNG grey, 4 bits", png_file({PNG_COLOR_TYPE_GRAY, 4}, 6, 2, varied_samples(6))},
      {"PNG grey with a transparent grey",
       png_file(
           {.colour_type = PNG_COLOR_TYPE_GRAY, .transparent_colour = png_color_16{0, 0, 0, 0, 74}},
           4, 4, varied_samples(16))},
      {"PNG palette", png_file({.colour_type = PNG_COLOR_TYPE_PALETTE, .palette = palette}, 5, 3,
                               varied_samples(15, 4))},
      {"PNG palette, 2 bits, with transparent entries",
       png_file({.colour_type = PNG_COLOR_TYPE_PALETTE,
                 .bit_depth = 2,
                 .palette = palette,
                 .transparent_indices = {0, 128}},
                8, 2, varied_samples(4))},
      {"PNG colour with a transparent colour",
       png_file({.colour_type = PNG_COLOR_TYPE_RGB,
                 .transparent_colour = png_color_16{0, 37, 74, 111, 0}},
                4, 3, varied_samples(36))},
      {"PNG colour, interlaced",
       png_file({.colour_type = PNG_COLOR_TYPE_RGB, .interlace = PNG_INTERLACE_ADAM7}, 11, 9,
                varied_samples(297))},
      {"PNG colour with alpha, EXIF turned right",
       png_file({.colour_type = PNG_COLOR_TYPE_RGB_ALPHA, .exif_orientation = 6}, 3, 2,
                varied_samples(24))},
      {"JPEG colour", encoded(".jpg", varied_pixels(17, 9, CV_8UC3), {cv::IMWRITE_JPEG_QUALITY, 90})},
      {"JPEG grey", encoded(".jpg", varied_pixels(5, 31, CV_8UC1))},
      {"JPEG CMYK", cmyk_jpeg(10, 7)},
  };
  // Orientations 0 and 9 lie outside EXIF's 1 to 8, so the decoder must handle them as OpenCV does
  // too.
  for (int orientation = 0; orientation <= 9; ++orientation) {
    const std::string turned = " with EXIF orientation " + std::to_string(orientation);
    cases.push_back(
        {"JPEG colour" + turned, with_exif_orientation(encoded(".jpg", varied_pixels(7, 3, CV_8UC3)), orientation)});
    cases.push_back({"PNG colour" + turned,
                     png_file({.colour_type = PNG_COLOR_TYPE_RGB, .exif_orientation = orientation},
                              3, 2, varied_samples(18))});
  }
  const Bytes jpeg = encoded(".jpg", varied_pixels(40, 30, CV_8UC3));
  const Bytes png = encoded(".png", varied_pixels(40, 30, CV_8UC3));
  // Half a PNG, the 8-byte signature alone and the first 3 bytes of a JPEG: the two decoders must
  // agree on whether each one decodes.
  cases.push_back({"PNG cut short", Bytes(png.begin(), png.begin() + png.size() / 2)});
  cases.push_back({"PNG signature only", Bytes(png.begin(), png.begin() + 8)});
  cases.push_back({"JPEG start marker only", Bytes(jpeg.begin(), jpeg.begin() + 3)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const auto expected = opencv_decoded(c.file);
    const auto image = Image::from_data(base::Data(c.file));
    // When OpenCV fails the image must fail too, and there are no pixels to compare.
    ASSERT_EQ(image.has_value(), expected.has_value());
    if (!image) continue;
    const cv::Mat pixels = to_mat(*image, true);
    ASSERT_EQ(pixels.size(), expected->size());
    // A maximum difference of 0: every channel of every pixel is equal.
    EXPECT_EQ(cv::norm(pixels, *expected, cv::NORM_INF), 0);
  }

  // A JPEG file cut short shows what it holds, the rest filled (OpenCV's decoder gave a picture
  // of the same size, its rows mostly left black).
  const auto cut =
      Image::from_data(base::Data(Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), geo::Size(40, 30));
}

}  // namespace
}  // namespace plat::gfx
