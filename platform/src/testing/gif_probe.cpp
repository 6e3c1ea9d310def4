/*
 * Reads a whole GIF file with giflib and reports its screen size and loop count, and for each
 * frame its size, delay, disposal mode, RGB pixels and a transparency mask. GifCloser closes the
 * file handle when probe_gif returns. Any open or read error gives nullopt.
 */
#include <plat/testing/gif_probe.h>

#include <cstring>
#include <memory>

#include <gif_lib.h>

namespace plat::testing {
namespace {

struct GifCloser {
  void operator()(GifFileType* file) const { DGifCloseFile(file, nullptr); }
};

// The loop count of a NETSCAPE2.0 block followed by its sub-block {1, low, high}.
std::optional<int> loop_count_in(const ExtensionBlock* blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock& block = blocks[i];
    const ExtensionBlock& data = blocks[i + 1];
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount >= 3 &&
        data.Bytes[0] == 1) {
      // The count is little-endian: bytes {1, 5, 1} give 5 + 256 = 261.
      return data.Bytes[1] | (data.Bytes[2] << 8);
    }
  }
  return std::nullopt;
}

cv::Mat pixels_of(const SavedImage& image, const ColorMapObject* global) {
  const GifImageDesc& desc = image.ImageDesc;
  // A frame's local color map takes precedence over the global one; with neither, the frame stays
  // black.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : global;
  cv::Mat rgb(desc.Height, desc.Width, CV_8UC3, cv::Scalar::all(0));
  if (!map) return rgb;
  for (int y = 0; y < desc.Height; ++y) {
    for (int x = 0; x < desc.Width; ++x) {
      const int index = image.RasterBits[y * desc.Width + x];
      // Indices beyond the color map leave the pixel black.
      if (index >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[index];
      // Pixels are stored in RGB order, not OpenCV's usual BGR.
      rgb.at<cv::Vec3b>(y, x) = {c.Red, c.Green, c.Blue};
    }
  }
  return rgb;
}

}  // namespace

std::optional<GifFacts> probe_gif(const std::string& path) {
  int code = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &code));
  if (!gif || DGifSlurp(gif.get()) == GIF_ERROR) return std::nullopt;
  GifFacts facts;
  facts.width = gif->SWidth;
  facts.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // The first frame that carries the NETSCAPE block supplies the loop count.
    if (!facts.loop_count) {
      facts.loop_count = loop_count_in(image.ExtensionBlocks, image.ExtensionBlockCount);
    }
    GifFrameFacts frame;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    GraphicsControlBlock control;
    // Preset so that a frame without a graphics control block has no transparency; its delay and
    // disposal then keep their defaults.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    if (DGifSavedExtensionToGCB(gif.get(), i, &control) == GIF_OK) {
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
    }
    frame.rgb = pixels_of(image, gif->SColorMap);
    // Wraps the raster indices without copying them. The comparison below yields a new 255/0 mask
    // that stays valid after the file is closed.
    const cv::Mat indices(image.ImageDesc.Height, image.ImageDesc.Width, CV_8U, image.RasterBits);
    frame.transparent = control.TransparentColor == NO_TRANSPARENT_COLOR
                            ? cv::Mat::zeros(indices.size(), CV_8U)
                            : cv::Mat(indices == control.TransparentColor);
    facts.frames.push_back(std::move(frame));
  }
  return facts;
}

}  // namespace plat::testing
