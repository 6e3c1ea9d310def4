/*
 * Decodes a PNG held in memory with libpng in two setjmp-guarded stages. read_header reads the
 * header chunks and the EXIF orientation. Then, once decodable_size accepts the size, read_pixels
 * sets transforms that give four channels and fills a matrix that png_decode made. libpng pulls
 * its bytes through read_from_memory from a Reader cursor, and any libpng error long-jumps back to
 * whichever stage is running. The structures are destroyed in one place whatever happened, and
 * only then are 16-bit alpha pixels scaled to 8 bits and opaque pixels turned upright.
 */
#include "gfx/png_decode.h"

#include <algorithm>
#include <csetjmp>
#include <vector>

#include <png.h>

#include <plat/gfx/upright_pixels.h>

#include "gfx/decodable_size.h"
#include "gfx/exif_orientation.h"
#include "gfx/png_quiet.h"

namespace plat::gfx {

namespace {

// A cursor over the input; `at` cannot pass the end because reads beyond it are refused.
struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t size) {
  auto& reader = *static_cast<Reader*>(png_get_io_ptr(png));
  // Comparing with the remaining count avoids overflowing at+size. A short file leaves through
  // png_error's long jump rather than returning.
  if (size > reader.bytes.size() - reader.at) png_error(png, "the file ends early");
  std::copy_n(reader.bytes.data() + reader.at, size, out);
  reader.at += size;
}

// What the header says, and the EXIF orientation.
struct Header {
  bool alpha = false;
  bool sixteen_bit = false;
  png_uint_32 width = 0, height = 0;
  Orientation orientation = Orientation::up;
};

bool read_header(png_structp png, png_infop info, Header& header) {
  // setjmp sits in its own small function, which returns false when libpng jumps back on an error
  // inside png_read_info.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  const int colour = png_get_color_type(png, info);
  header.sixteen_bit = png_get_bit_depth(png, info) == 16;
  // Alpha comes from an alpha channel, or from a tRNS chunk on a palette or RGB file; a tRNS chunk
  // on a grey file fails the colour-mask test and does not count.
  header.alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 ||
                 ((colour & PNG_COLOR_MASK_COLOR) != 0 && png_get_valid(png, info, PNG_INFO_tRNS));
  png_uint_32 exif_size = 0;
  png_bytep exif = nullptr;
  // With no eXIf chunk the orientation stays up.
  if (png_get_eXIf_1(png, info, &exif_size, &exif) != 0 && exif != nullptr) {
    header.orientation = exif_orientation({exif, exif_size});
  }
  return true;
}

// Decodes into `pixels`, made by the caller for the header, as R, G, B, A.
bool read_pixels(png_structp png, png_infop info, const Header& header, cv::Mat& pixels,
                 std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colour = png_get_color_type(png, info);
  if (header.alpha) {
    // The file's big-endian 16-bit samples are swapped to little-endian for the CV_16U matrix.
    if (header.sixteen_bit) png_set_swap(png);
    png_set_tRNS_to_alpha(png);
  } else {
    // An opaque file keeps the high byte of 16-bit samples, loses any alpha and gets 0xff after
    // each pixel, so every row becomes R, G, B, A bytes.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  }
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) {
    // Grey below 8 bits is widened first and then copied into R, G and B.
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  // With this set, png_read_image runs every interlace pass, so an interlaced file fills the same
  // rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Each row pointer points into the matrix, so `rows` must already hold height entries.
  for (int y = 0; y < pixels.rows; ++y) rows[static_cast<size_t>(y)] = pixels.ptr(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool is_png(std::span<const uint8_t> bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

std::optional<cv::Mat> png_decode(std::span<const uint8_t> bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail_quietly,
                                           png_warn_quietly);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  Reader reader{bytes};
  png_set_read_fn(png, &reader, read_from_memory);
  Header header;
  cv::Mat pixels;
  std::vector<png_bytep> rows;
  // Short-circuiting means decodable_size sees only a header that was read, and the matrix is made
  // only for a size it accepts.
  bool decoded = info != nullptr && read_header(png, info, header) &&
                 decodable_size(header.width, header.height);
  if (decoded) {
    // 16-bit depth only when alpha is kept at 16 bits, matching read_pixels, which strips 16 bits
    // in every other case.
    pixels.create(static_cast<int>(header.height), static_cast<int>(header.width),
                  header.alpha && header.sixteen_bit ? CV_16UC4 : CV_8UC4);
    rows.resize(header.height);
    decoded = read_pixels(png, info, header, pixels, rows);
  }
  // This runs on every path, after any long jump has returned to its stage.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!decoded) return std::nullopt;
  // Dividing by 257 maps 65535 to 255 and 32896 to 128.
  if (pixels.depth() == CV_16U) pixels.convertTo(pixels, CV_8U, 1.0 / 257.0);
  // Only opaque results are turned; alpha results keep their stored orientation.
  if (!header.alpha) pixels = upright_pixels(pixels, header.orientation);
  return pixels;
}

}  // namespace plat::gfx
