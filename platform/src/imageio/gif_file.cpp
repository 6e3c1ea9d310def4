#include "imageio/gif_file.h"

#include <algorithm>
#include <cmath>

#include <gif_lib.h>
#include <opencv2/imgproc.hpp>

#include <plat/fs/partial_file.h>

#include "imageio/error.h"

namespace plat::imageio {
namespace {

constexpr int palette_size = 256;
constexpr double max_field = 65'535;

struct GifCloser {
  void operator()(GifFileType* file) const { EGifCloseFile(file, nullptr); }
};
struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;
using MapPtr = std::unique_ptr<ColorMapObject, MapFreer>;

base::Error gif_error(const std::string& what, int code) {
  const char* text = GifErrorString(code);
  return make_error(base::code::io_failure, what + ": " + (text ? text : "unknown giflib error"));
}

// The NETSCAPE2.0 application extension: repeat the animation `loop_count` times (0: endlessly).
base::Status put_loop_count(GifFileType& gif, uint16_t loop_count) {
  static const char identifier[] = "NETSCAPE2.0";
  const GifByteType loop[3] = {1, static_cast<GifByteType>(loop_count & 0xff),
                               static_cast<GifByteType>(loop_count >> 8)};
  if (EGifPutExtensionLeader(&gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(&gif, sizeof identifier - 1, identifier) == GIF_ERROR ||
      EGifPutExtensionBlock(&gif, sizeof loop, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(&gif) == GIF_ERROR) {
    return gif_error("cannot write the loop count", gif.Error);
  }
  return {};
}

// One frame, cropped to the screen: its delay, its palette and its pixels.
base::Status put_frame(GifFileType& gif, const GifFrame& frame) {
  const cv::Mat& pixels = frame.bitmap->pixels();
  const cv::Rect shown(0, 0, std::min(pixels.cols, gif.SWidth), std::min(pixels.rows, gif.SHeight));
  cv::Mat rgb;
  cv::cvtColor(pixels(shown), rgb,
               frame.bitmap->is_grey() ? cv::COLOR_GRAY2RGB : cv::COLOR_RGBA2RGB);
  cv::Mat planes[3];
  cv::split(rgb, planes);

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = frame.delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t extension_length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(&gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length),
                       extension) == GIF_ERROR) {
    return gif_error("cannot write a frame's delay", gif.Error);
  }

  const auto width = static_cast<unsigned>(shown.width);
  const auto height = static_cast<unsigned>(shown.height);
  std::vector<GifByteType> indices(static_cast<size_t>(width) * height);
  GifColorType colours[palette_size] = {};
  int colour_count = palette_size;
  if (GifQuantizeBuffer(width, height, &colour_count, planes[0].data, planes[1].data,
                        planes[2].data, indices.data(), colours) == GIF_ERROR) {
    return make_error(base::code::invalid_state, "cannot choose a frame's palette");
  }
  const MapPtr palette(GifMakeMapObject(palette_size, colours));
  if (!palette) return make_error(base::code::invalid_state, "no memory for a palette");
  if (EGifPutImageDesc(&gif, 0, 0, shown.width, shown.height, false, palette.get()) == GIF_ERROR ||
      EGifPutLine(&gif, indices.data(), static_cast<int>(indices.size())) == GIF_ERROR) {
    return gif_error("cannot write a frame", gif.Error);
  }
  return {};
}

// giflib's output function: the bytes go to the partial file.
int write_to_partial(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* partial = static_cast<fs::PartialFile*>(gif->UserData);
  if (size < 0 || !partial->file().write(bytes, static_cast<size_t>(size)).ok()) return 0;
  return size;
}

base::Status write_all(fs::PartialFile& partial, uint16_t loop_count,
                       const std::vector<GifFrame>& frames) {
  const std::string& path = partial.destination();
  int code = 0;
  GifPtr gif(EGifOpen(&partial, write_to_partial, &code));
  if (!gif) return gif_error("cannot create " + path, code);
  EGifSetGifVersion(gif.get(), true);
  const cv::Mat& first = frames.front().bitmap->pixels();
  if (EGifPutScreenDesc(gif.get(), first.cols, first.rows, 8, 0, nullptr) == GIF_ERROR) {
    return gif_error("cannot write the screen of " + path, gif->Error);
  }
  if (auto status = put_loop_count(*gif, loop_count); !status.ok()) return status;
  for (const GifFrame& frame : frames) {
    if (auto status = put_frame(*gif, frame); !status.ok()) return status;
  }
  if (EGifCloseFile(gif.release(), &code) == GIF_ERROR) {
    return gif_error("cannot complete " + path, code);
  }
  return {};
}

}  // namespace

base::Status write_gif(const std::string& path, uint16_t loop_count,
                       const std::vector<GifFrame>& frames) {
  auto partial = fs::PartialFile::create(path);
  if (!partial) return make_error(partial.error().code, partial.error().description);
  if (auto written = write_all(*partial, loop_count, frames); !written.ok()) return written;
  if (auto committed = partial->commit(); !committed) {
    return make_error(committed.error().code, committed.error().description);
  }
  return {};
}

uint16_t gif_delay_hundredths(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<uint16_t>(std::min(std::round(seconds * 100), max_field));
}

uint16_t gif_loop_count(double count) {
  if (!(count > 0)) return 0;
  return static_cast<uint16_t>(std::min(std::floor(count), max_field));
}

}  // namespace plat::imageio
