#include "imageio/jpeg_compress.h"

#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

#include "gfx/jpeg_error_jump.h"

namespace plat::imageio {

namespace {

// Creates `jpeg` and compresses into the memory block `*out` of `*out_size` bytes; false when
// libjpeg fails. Holds no object with a destructor, as it is left by a long jump on failure.
bool compress(jpeg_compress_struct& jpeg, gfx::JpegErrorJump& error, const cv::Mat& pixels,
              int quality, unsigned char** out, unsigned long* out_size) {
  if (setjmp(error.jump)) return false;
  jpeg_create_compress(&jpeg);
  jpeg_mem_dest(&jpeg, out, out_size);
  jpeg.image_width = static_cast<JDIMENSION>(pixels.cols);
  jpeg.image_height = static_cast<JDIMENSION>(pixels.rows);
  jpeg.input_components = pixels.channels();
  jpeg.in_color_space = pixels.channels() == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, quality, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.ptr(static_cast<int>(jpeg.next_scanline)));
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> jpeg_compress(const cv::Mat& pixels, int quality) {
  CV_Assert(pixels.depth() == CV_8U && (pixels.channels() == 1 || pixels.channels() == 4) &&
            !pixels.empty());
  jpeg_compress_struct jpeg{};
  gfx::JpegErrorJump error{};
  jpeg.err = error.jumping_manager();
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  std::optional<std::vector<uint8_t>> file;
  if (compress(jpeg, error, pixels, quality, &out, &out_size)) file.emplace(out, out + out_size);
  jpeg_destroy_compress(&jpeg);
  std::free(out);
  return file;
}

}  // namespace plat::imageio
