/*
 * Decodes a picture file into an 8-bit B, G, R matrix. The first bytes choose between FFmpeg's
 * BMP, PBM, PGM or PPM decoders and the platform's image decoding for everything else. FFmpeg
 * frames in the grey and 16-bit formats of sample_layout are copied sample by sample; any other
 * format goes through a swscale conversion to BGR24. The deleter structs bind each FFmpeg object
 * to its free call, so every early return releases what was allocated.
 */
#include "picture_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <opencv2/imgproc.hpp>

#include <plat/gfx/image.h>
#include <plat/gfx/opencv_bridge.h>

namespace molk_demo {

namespace {

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The FFmpeg decoder of a BMP or PNM file, told by its first bytes.
std::optional<AVCodecID> bitmap_codec(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes[0] == 'B' && bytes[1] == 'M') return AV_CODEC_ID_BMP;
  if (bytes[0] != 'P') return std::nullopt;
  // P1 to P3 are the text kinds and P4 to P6 the binary ones; each text and binary pair shares one
  // decoder.
  switch (bytes[1]) {
    case '1':
    case '4': return AV_CODEC_ID_PBM;
    case '2':
    case '5': return AV_CODEC_ID_PGM;
    case '3':
    case '6': return AV_CODEC_ID_PPM;
    default: return std::nullopt;
  }
}

// How the grey or R, G, B samples of a PNM file's pixel format lie in memory.
struct SampleLayout {
  int channels;
  int bytes;      // of a sample
  int high_byte;  // the offset of its high byte
};

// Only these five formats are copied by hand; every other format, 8-bit RGB included, falls to
// swscale.
std::optional<SampleLayout> sample_layout(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_GRAY8: return SampleLayout{1, 1, 0};
    case AV_PIX_FMT_GRAY16BE: return SampleLayout{1, 2, 0};
    case AV_PIX_FMT_GRAY16LE: return SampleLayout{1, 2, 1};
    case AV_PIX_FMT_RGB48BE: return SampleLayout{3, 2, 0};
    case AV_PIX_FMT_RGB48LE: return SampleLayout{3, 2, 1};
    default: return std::nullopt;
  }
}

// A BMP or PNM file decoded by FFmpeg, as B, G, R; empty when it does not decode.
cv::Mat decode_bitmap(AVCodecID codec_id, const std::vector<uint8_t>& bytes) {
  const AVCodec* codec = avcodec_find_decoder(codec_id);
  if (codec == nullptr) return {};
  std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  // A failed allocation, or a decoder that will not open, gives the empty matrix that read_picture
  // reports as unreadable.
  if (!decoder || !packet || !frame || avcodec_open2(decoder.get(), codec, nullptr) < 0) return {};
  // The whole file goes into one packet, which av_new_packet pads as FFmpeg's decoders expect.
  if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return {};
  std::copy(bytes.begin(), bytes.end(), packet->data);
  // Only the first frame received is taken as the picture.
  if (avcodec_send_packet(decoder.get(), packet.get()) < 0 ||
      avcodec_receive_frame(decoder.get(), frame.get()) < 0) {
    return {};
  }
  const auto format = static_cast<AVPixelFormat>(frame->format);
  if (const auto layout = sample_layout(format)) {
    // Grey or R, G, B samples as they are; 16-bit ones cut to their high byte.
    cv::Mat samples(frame->height, frame->width, CV_8UC(layout->channels));
    const int step = layout->channels * layout->bytes;
    for (int y = 0; y < samples.rows; ++y) {
      const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
      uint8_t* out = samples.ptr(y);
      // x walks the output bytes. For 16-bit little-endian R, G, B (3 channels, 2 bytes, high byte
      // 1), x = 4 is pixel 1, channel 1, read from row[1*6 + 1*2 + 1] = row[9].
      for (int x = 0; x < samples.cols * layout->channels; ++x) {
        out[x] = row[x / layout->channels * step + x % layout->channels * layout->bytes +
                     layout->high_byte];
      }
    }
    cv::Mat bgr;
    // The copied grey or R, G, B samples are turned into the B, G, R order the header promises.
    cv::cvtColor(samples, bgr, layout->channels == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR);
    return bgr;
  }
  std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(
      frame->width, frame->height, format, frame->width, frame->height, AV_PIX_FMT_BGR24,
      SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!scaler) return {};
  cv::Mat bgr(frame->height, frame->width, CV_8UC3);
  uint8_t* out[] = {bgr.data};
  const int out_stride[] = {static_cast<int>(bgr.step)};
  // BGR24 is packed into one plane, and passing the matrix's step keeps any row padding in place.
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, out, out_stride);
  return bgr;
}

}  // namespace

plat::base::Result<cv::Mat> read_picture(const std::string& path) {
  const auto unreadable = [&] {
    return plat::base::Error("molk_demo", plat::base::code::invalid_argument,
                             "not a readable image: " + path);
  };
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  // Reaching the end of the file sets eof, which is the normal end. A file that did not open, or a
  // read that stopped short of the end, counts as unreadable.
  if (!file.good() && !file.eof()) return unreadable();
  cv::Mat bgr;
  if (const auto codec = bitmap_codec(bytes)) {
    bgr = decode_bitmap(*codec, bytes);
  } else if (const auto image = plat::gfx::Image::from_data(plat::base::Data(bytes))) {
    // The platform image is read as R, G, B, A, and its alpha is dropped.
    cv::cvtColor(plat::gfx::to_mat(*image), bgr, cv::COLOR_RGBA2BGR);
  }
  // Both decoding paths signal failure with an empty matrix, so this one check covers them.
  if (bgr.empty()) return unreadable();
  return bgr;
}

}  // namespace molk_demo
