#pragma once
// Converts pictures with libswscale and encodes them with libx264 (H.264) or libx265 (HEVC).
// Used on one thread at a time (a writer's or an export's queue).
//
// Pictures are scaled to the output size by the scaling mode: aspect fill (scale to cover, then
// crop the centre) or plain resize. Time stamps are ticks of `time_base()` (1/90000).

#include <memory>
#include <string>

#include <plat/base/error.h>

#include "av/ffmpeg_util.h"
#include "av/packet_sink.h"

namespace plat::av {

struct VideoEncoderSettings {
  enum class Codec { h264, hevc };
  Codec codec = Codec::h264;
  int width = 0;
  int height = 0;
  // Bits per second; 0 keeps the codec's own rate control.
  int64_t average_bit_rate = 0;
  // Frames between key frames; 0 keeps the codec's default.
  int max_key_frame_interval = 0;
  bool allow_frame_reordering = true;
  // Codec profile name ("high", "main", "baseline"); empty keeps the default.
  std::string profile;
  double expected_frame_rate = 30;
  bool aspect_fill = true;
};

// A picture in memory, borrowed for one `encode` call.
struct Picture {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[3] = {0, 0, 0};
  bool full_range = true;
};

class VideoEncoder {
 public:
  static constexpr AVRational time_base{1, 90'000};

  // `global_header`: the container wants codec headers out of band (MP4 does). Fails with
  // `codec_failure`.
  static base::Result<std::unique_ptr<VideoEncoder>> open(const VideoEncoderSettings& settings,
                                                          bool global_header);

  const AVCodecContext& context() const { return *codec_; }
  // Converts and encodes one picture; the packets that come out go to `sink`. False when the
  // picture cannot be converted, the encoder fails, or the sink refuses a packet.
  bool encode(const Picture& picture, int64_t pts, const PacketSink& sink);
  // Drains the encoder at the end of the stream.
  bool flush(const PacketSink& sink);

 private:
  VideoEncoder() = default;
  bool convert(const Picture& picture);

  VideoEncoderSettings settings_;
  ff::CodecPtr codec_;
  ff::FramePtr frame_;
  ff::PacketPtr packet_;
  ff::SwsPtr sws_;
  AVPixelFormat sws_format_ = AV_PIX_FMT_NONE;
  int sws_width_ = 0;
  int sws_height_ = 0;
};

}  // namespace plat::av
