/*
 * Writes an animated GIF through giflib into a partial file, which is renamed into place only
 * after the encoder closes without error. write_gif creates the partial file. write_all then opens
 * an encoder whose output callback appends to that file, writes a screen sized from the first
 * frame, the loop-count extension and each frame in order, and finally closes the encoder so the
 * trailer reaches the file before commit. Every frame is fitted to that screen, given its own
 * palette and written as a full-screen image with a local colour map.
 */
#include "imageio/gif_file.h"

#include <algorithm>
#include <cmath>

#include <gif_lib.h>
#include <opencv2/imgproc.hpp>

#include <plat/fs/partial_file.h>

#include "imageio/error.h"
#include "imageio/gif_palette.h"

namespace plat::imageio {
namespace {

// The largest value a 16-bit field holds; both converters at the end clamp to it.
constexpr double max_field = 65'535;

struct GifCloser {
  void operator()(GifFileType* file) const { EGifCloseFile(file, nullptr); }
};
struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;
using MapPtr = std::unique_ptr<ColorMapObject, MapFreer>;

// Wraps giflib's code as an I/O error, with a fixed text when giflib has none for that code.
base::Error gif_error(const std::string& what, int code) {
  const char* text = GifErrorString(code);
  return make_error(base::code::io_failure, what + ": " + (text ? text : "unknown giflib error"));
}

// The NETSCAPE2.0 application extension: repeat the animation `loop_count` times (0: endlessly).
base::Status put_loop_count(GifFileType& gif, uint16_t loop_count) {
  static const char identifier[] = "NETSCAPE2.0";
  // Sub-block id 1, then the count low byte first: 300 gives 1, 0x2C, 0x01.
  const GifByteType loop[3] = {1, static_cast<GifByteType>(loop_count & 0xff),
                               static_cast<GifByteType>(loop_count >> 8)};
  // The identifier's size drops its terminating NUL, so exactly its 11 characters are written.
  if (EGifPutExtensionLeader(&gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(&gif, sizeof identifier - 1, identifier) == GIF_ERROR ||
      EGifPutExtensionBlock(&gif, sizeof loop, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(&gif) == GIF_ERROR) {
    return gif_error("cannot write the loop count", gif.Error);
  }
  return {};
}

// The frame's RGBA pixels at the screen's size: a frame of another size is scaled to fit the
// screen with its proportions kept, centred, with transparent pixels around it.
cv::Mat screen_pixels(const gfx::Bitmap& bitmap, cv::Size screen) {
  cv::Mat rgba = bitmap.pixels();
  // Grey bitmaps are expanded to four channels; any other bitmap is used as stored.
  if (bitmap.is_grey()) cv::cvtColor(bitmap.pixels(), rgba, cv::COLOR_GRAY2RGBA);
  if (rgba.size() == screen) return rgba;
  // Example: a 200x100 frame on a 100x100 screen gives scale min(0.5, 1.0) = 0.5 and a fitted size
  // of 100x50, placed at (0, 25) with transparent rows above and below.
  const double scale = std::min(static_cast<double>(screen.width) / rgba.cols,
                                static_cast<double>(screen.height) / rgba.rows);
  // The clamps keep rounding from giving an empty side or one larger than the screen.
  const cv::Size fitted(
      std::clamp(static_cast<int>(std::lround(rgba.cols * scale)), 1, screen.width),
      std::clamp(static_cast<int>(std::lround(rgba.rows * scale)), 1, screen.height));
  cv::Mat canvas(screen, CV_8UC4, cv::Scalar::all(0));
  cv::Mat placed = canvas(cv::Rect((screen.width - fitted.width) / 2,
                                   (screen.height - fitted.height) / 2, fitted.width,
                                   fitted.height));
  // placed is a view into canvas, so resizing into it fills the centred rectangle; area averaging
  // when shrinking, linear when enlarging.
  cv::resize(rgba, placed, fitted, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return canvas;
}

// One frame over the whole screen: its delay, transparency, palette and pixels. Each frame is
// cleared to the background once shown, so transparent pixels never show an earlier frame.
base::Status put_frame(GifFileType& gif, const GifFrame& frame) {
  PaletteImage image = palette_image(screen_pixels(*frame.bitmap, {gif.SWidth, gif.SHeight}));

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_BACKGROUND;
  control.DelayTime = frame.delay;
  control.TransparentColor =
      image.transparent_index ? *image.transparent_index : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  // Fills the graphics control block and returns its length, which fits the four bytes above.
  const size_t extension_length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(&gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length),
                       extension) == GIF_ERROR) {
    return gif_error("cannot write a frame's delay", gif.Error);
  }

  // A colour map holds a power of two of entries, two at least.
  const int colour_count = static_cast<int>(image.colours.size());
  // Example: 5 colours need 3 bits and so get 8 entries; a single colour gets 2.
  const MapPtr palette(GifMakeMapObject(1 << GifBitSize(std::max(colour_count, 2)), nullptr));
  if (!palette) return make_error(base::code::invalid_state, "no memory for a palette");
  for (int i = 0; i < palette->ColorCount; ++i) {
    // Entries past the image's colours are padded with black.
    const RgbColour colour = i < colour_count ? image.colours[i] : RgbColour{};
    palette->Colors[i] = {colour.red, colour.green, colour.blue};
  }
  // The image covers the whole screen from the origin, is not interlaced, and uses this frame's
  // palette as its local map.
  if (EGifPutImageDesc(&gif, 0, 0, gif.SWidth, gif.SHeight, false, palette.get()) == GIF_ERROR) {
    return gif_error("cannot write a frame", gif.Error);
  }
  for (int y = 0; y < image.indices.rows; ++y) {
    if (EGifPutLine(&gif, image.indices.ptr<GifByteType>(y), gif.SWidth) == GIF_ERROR) {
      return gif_error("cannot write a frame", gif.Error);
    }
  }
  return {};
}

// giflib's output function: the bytes go to the partial file.
int write_to_partial(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* partial = static_cast<fs::PartialFile*>(gif->UserData);
  // Returning 0 tells giflib the write fell short, so the put call that triggered it returns
  // GIF_ERROR.
  if (size < 0 || !partial->file().write(bytes, static_cast<size_t>(size)).ok()) return 0;
  return size;
}

base::Status write_all(fs::PartialFile& partial, uint16_t loop_count,
                       const std::vector<GifFrame>& frames) {
  const std::string& path = partial.destination();
  int code = 0;
  GifPtr gif(EGifOpen(&partial, write_to_partial, &code));
  if (!gif) return gif_error("cannot create " + path, code);
  // GIF89 is needed for the graphics-control and application extensions written below.
  EGifSetGifVersion(gif.get(), true);
  const cv::Mat& first = frames.front().bitmap->pixels();
  // Colour resolution 8, background index 0 and no global colour map, since each frame brings its
  // own.
  if (EGifPutScreenDesc(gif.get(), first.cols, first.rows, 8, 0, nullptr) == GIF_ERROR) {
    return gif_error("cannot write the screen of " + path, gif->Error);
  }
  if (auto status = put_loop_count(*gif, loop_count); !status.ok()) return status;
  for (const GifFrame& frame : frames) {
    if (auto status = put_frame(*gif, frame); !status.ok()) return status;
  }
  // Released first so the deleter does not close the file a second time; the close writes the
  // trailer, and its failure is reported.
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
  // Returning before commit leaves the destination untouched.
  if (auto written = write_all(*partial, loop_count, frames); !written.ok()) return written;
  if (auto committed = partial->commit(); !committed) {
    return make_error(committed.error().code, committed.error().description);
  }
  return {};
}

uint16_t gif_delay_hundredths(double seconds) {
  // The negated test also catches NaN, so NaN, zero and negative durations give 0.
  if (!(seconds > 0)) return 0;
  // 0.125 s gives round(12.5) = 13; anything over 655.35 s stays at 65535.
  return static_cast<uint16_t>(std::min(std::round(seconds * 100), max_field));
}

uint16_t gif_loop_count(double count) {
  // Zero, negative and NaN counts give 0, which put_loop_count writes as endless repetition.
  if (!(count > 0)) return 0;
  // Fractions are dropped: 2.9 gives 2.
  return static_cast<uint16_t>(std::min(std::floor(count), max_field));
}

}  // namespace plat::imageio
