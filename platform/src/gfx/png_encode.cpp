/*
 * Encodes an 8-bit grey or RGBA matrix as a PNG file held in memory. png_encode builds a table of
 * row pointers into the matrix and a write struct whose error handler long-jumps. write_png then
 * sets fixed filter and zlib settings and writes the header, the rows and the end. Each block of
 * output is appended to a vector through append_to_vector, and png_encode destroys the structures
 * whether or not writing worked.
 */
#include "gfx/png_encode.h"

#include <csetjmp>

#include <png.h>
#include <zlib.h>

#include "gfx/png_quiet.h"

namespace plat::gfx {

namespace {

// libpng may call this many times; each call appends, so the vector ends up holding the whole file
// in order.
void append_to_vector(png_structp png, png_bytep bytes, png_size_t size) {
  auto& out = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out.insert(out.end(), bytes, bytes + size);
}

// Output goes into a vector, so there is nothing to flush.
void no_flush(png_structp) {}

// Writes the file into `out`; false when libpng fails. Holds no object with a destructor, as
// libpng leaves it by a long jump on failure.
bool write_png(png_structp png, png_infop info, const cv::Mat& pixels, png_bytep* rows,
               std::vector<uint8_t>& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, append_to_vector, no_flush);
  // The Sub filter on every row, the fastest zlib level and run-length matching.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  // Bit depth 8. One channel is written as grey, and any other matrix, which the assertion limits
  // to four channels, as RGBA. No interlacing, so each row is written once.
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.cols),
               static_cast<png_uint_32>(pixels.rows), 8,
               pixels.channels() == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> png_encode(const cv::Mat& pixels) {
  CV_Assert(pixels.depth() == CV_8U && (pixels.channels() == 1 || pixels.channels() == 4) &&
            !pixels.empty());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail_quietly,
                                           png_warn_quietly);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(static_cast<size_t>(pixels.rows));
  for (int y = 0; y < pixels.rows; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels.ptr(y));
  std::vector<uint8_t> out;
  // info is checked because png_create_info_struct can return null. The row table and the output
  // vector live here, outside the function that calls setjmp.
  const bool written = info != nullptr && write_png(png, info, pixels, rows.data(), out);
  png_destroy_write_struct(&png, &info);
  if (!written) return std::nullopt;
  return out;
}

}  // namespace plat::gfx
