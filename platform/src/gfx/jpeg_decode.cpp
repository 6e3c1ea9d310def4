/*
 * Decodes JPEG bytes with libjpeg into four-channel pixels, then turns them upright using the EXIF
 * orientation kept from the APP1 marker. jpeg_decode installs the jumping error manager, and
 * decode runs libjpeg and may jump back to its setjmp. The decompressor is destroyed whether
 * decode returns normally or jumps out.
 */
#include "gfx/jpeg_decode.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

#include <plat/gfx/upright_pixels.h>

#include "gfx/decodable_size.h"
#include "gfx/exif_orientation.h"
#include "gfx/jpeg_error_jump.h"

namespace plat::gfx {

namespace {

// Damaged data the decoder gets past is not reported.
void keep_quiet(j_common_ptr) {}

constexpr int app1 = JPEG_APP0 + 1;
constexpr char exif_signature[] = {'E', 'x', 'i', 'f', 0, 0};

// Uses the first APP1 marker that begins with the Exif signature and reads the TIFF block after
// it. The markers are available because decode asks libjpeg to save APP1 markers of up to 0xffff
// bytes.
Orientation orientation_of(const jpeg_decompress_struct& jpeg) {
  for (auto marker = jpeg.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == app1 && marker->data_length > sizeof exif_signature &&
        std::memcmp(marker->data, exif_signature, sizeof exif_signature) == 0) {
      return exif_orientation(
          {marker->data + sizeof exif_signature, marker->data_length - sizeof exif_signature});
    }
  }
  return Orientation::up;
}

// C, M, Y, K samples as Adobe stores them (inverted) to R, G, B, A.
void cmyk_to_rgba(cv::Mat& pixels) {
  for (int y = 0; y < pixels.rows; ++y) {
    auto* row = pixels.ptr<cv::Vec4b>(y);
    for (int x = 0; x < pixels.cols; ++x) {
      cv::Vec4b& p = row[x];
      const int k = p[3];
      // For example, an inverted sample of 200 with K 255 gives 201, while K 0 gives 0 whatever
      // the sample.
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uchar>(k - ((255 - p[i]) * k >> 8));
      p[3] = 255;
    }
  }
}

// Creates `jpeg` and decodes into `pixels`; holds no object with a destructor, as it is left by
// a long jump on failure.
bool decode(jpeg_decompress_struct& jpeg, JpegErrorJump& error, std::span<const uint8_t> bytes,
            cv::Mat& pixels, Orientation& orientation) {
  if (setjmp(error.jump)) return false;
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&jpeg, app1, 0xffff);
  jpeg_read_header(&jpeg, TRUE);
  const bool cmyk = jpeg.num_components == 4;
  jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&jpeg);
  // Checked once start_decompress has fixed the output size and before any pixels are allocated.
  // Returning here leaves the decompressor for the caller to destroy.
  if (!decodable_size(jpeg.output_width, jpeg.output_height)) return false;
  pixels.create(static_cast<int>(jpeg.output_height), static_cast<int>(jpeg.output_width), CV_8UC4);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = pixels.ptr(static_cast<int>(jpeg.output_scanline));
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  orientation = orientation_of(jpeg);
  jpeg_finish_decompress(&jpeg);
  if (cmyk) cmyk_to_rgba(pixels);
  return true;
}

}  // namespace

bool is_jpeg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<cv::Mat> jpeg_decode(std::span<const uint8_t> bytes) {
  jpeg_decompress_struct jpeg{};
  JpegErrorJump error{};
  jpeg.err = error.jumping_manager();
  // Warnings are silenced, while fatal errors still jump back to decode.
  error.manager.output_message = keep_quiet;
  cv::Mat pixels;
  Orientation orientation = Orientation::up;
  const bool decoded = decode(jpeg, error, bytes, pixels, orientation);
  jpeg_destroy_decompress(&jpeg);
  if (!decoded) return std::nullopt;
  return upright_pixels(pixels, orientation);
}

}  // namespace plat::gfx
