#include "av/video_encoder.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <plat/av/error.h>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace plat::av {
namespace {

// The centre crop of a w x h picture that has the aspect ratio of out_w x out_h, with even
// offsets and sizes so that sub-sampled planes stay aligned.
struct Crop {
  int x, y, width, height;
};

Crop aspect_fill_crop(int w, int h, int out_w, int out_h) {
  const double scale = std::max(static_cast<double>(out_w) / w, static_cast<double>(out_h) / h);
  int cw = std::min(w, static_cast<int>(std::lround(out_w / scale)));
  int ch = std::min(h, static_cast<int>(std::lround(out_h / scale)));
  cw = std::max(2, cw & ~1);
  ch = std::max(2, ch & ~1);
  return {((w - cw) / 2) & ~1, ((h - ch) / 2) & ~1, cw, ch};
}

// Each frame thread of the encoder holds pictures of its own (several megabytes a thread at
// 1280 x 720), so the number is fixed rather than grown with the machine's cores: the memory of
// a recording is then the same on any machine, and two threads keep a 30 fps 1280 x 720
// recording ahead of the camera on a small one.
constexpr int encoder_threads = 2;

// The H.264 encoder's look-ahead for frame types and rate control, in frames. Each frame of it
// holds pictures of the encoder's own (about 3 MB at 1280 x 720): the preset's 10 frames cost
// some 15 MB more than 5 do, for about 0.02 dB of PSNR at 1280 x 720 and 5 Mbit/s, with the
// same bit rate and key frames. The ultrafast preset looks ahead not at all and keeps that.
constexpr int h264_look_ahead_frames = 5;

bool single_core() { return std::thread::hardware_concurrency() < 2; }

}  // namespace

base::Result<std::unique_ptr<VideoEncoder>> VideoEncoder::open(
    const VideoEncoderSettings& settings, bool global_header) {
  ff::quiet_logs();
  const bool hevc = settings.codec == VideoEncoderSettings::Codec::hevc;
  const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  if (!codec) return make_error(ErrorCode::codec_failure, hevc ? "no HEVC encoder" : "no H.264 encoder");
  std::unique_ptr<VideoEncoder> encoder(new VideoEncoder);
  encoder->settings_ = settings;
  encoder->codec_.reset(avcodec_alloc_context3(codec));
  encoder->frame_ = ff::make_frame();
  encoder->packet_ = ff::make_packet();
  if (!encoder->codec_ || !encoder->frame_ || !encoder->packet_) {
    return make_error(ErrorCode::codec_failure, "out of memory");
  }
  AVCodecContext& c = *encoder->codec_;
  // 4:2:0 needs even sizes.
  c.width = std::max(2, settings.width & ~1);
  c.height = std::max(2, settings.height & ~1);
  c.pix_fmt = AV_PIX_FMT_YUV420P;
  c.color_range = AVCOL_RANGE_MPEG;
  c.time_base = time_base;
  const AVRational rate = av_d2q(settings.expected_frame_rate > 0 ? settings.expected_frame_rate : 30,
                                 1000);
  c.framerate = rate;
  if (settings.average_bit_rate > 0) {
    c.bit_rate = settings.average_bit_rate;
    c.rc_max_rate = settings.average_bit_rate * 3 / 2;
    c.rc_buffer_size = static_cast<int>(std::min<int64_t>(settings.average_bit_rate, INT32_MAX));
  }
  if (settings.max_key_frame_interval > 0) c.gop_size = settings.max_key_frame_interval;
  if (!settings.allow_frame_reordering) c.max_b_frames = 0;
  c.thread_count = encoder_threads;
  if (global_header) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(c.priv_data, "preset", single_core() ? "ultrafast" : "veryfast", 0);
  if (!settings.profile.empty()) av_opt_set(c.priv_data, "profile", settings.profile.c_str(), 0);
  if (hevc)
    av_opt_set(c.priv_data, "x265-params", "log-level=error", 0);
  else if (!single_core())
    av_opt_set_int(c.priv_data, "rc-lookahead", h264_look_ahead_frames, 0);
  const int rc = avcodec_open2(&c, codec, nullptr);
  if (rc < 0) {
    return make_error(ErrorCode::codec_failure, "cannot open the video encoder: " + ff::error_text(rc));
  }
  encoder->frame_->format = c.pix_fmt;
  encoder->frame_->width = c.width;
  encoder->frame_->height = c.height;
  encoder->frame_->color_range = AVCOL_RANGE_MPEG;
  if (av_frame_get_buffer(encoder->frame_.get(), 0) < 0) {
    return make_error(ErrorCode::codec_failure, "out of memory");
  }
  return encoder;
}

bool VideoEncoder::convert(const Picture& picture) {
  const AVCodecContext& c = *codec_;
  Crop crop{0, 0, picture.width, picture.height};
  if (settings_.aspect_fill) crop = aspect_fill_crop(picture.width, picture.height, c.width, c.height);
  if (!sws_ || sws_format_ != picture.format || sws_width_ != crop.width ||
      sws_height_ != crop.height) {
    sws_.reset(sws_getContext(crop.width, crop.height, picture.format, c.width, c.height,
                              c.pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_) return false;
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(sws_.get(), coefficients, picture.full_range ? 1 : 0, coefficients,
                             0, 0, 1 << 16, 1 << 16);
    sws_format_ = picture.format;
    sws_width_ = crop.width;
    sws_height_ = crop.height;
  }
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(picture.format);
  const uint8_t* src[4] = {nullptr, nullptr, nullptr, nullptr};
  int strides[4] = {0, 0, 0, 0};
  for (int p = 0; p < 3 && picture.planes[p]; ++p) {
    const int shift_x = p == 0 ? 0 : d->log2_chroma_w;
    const int shift_y = p == 0 ? 0 : d->log2_chroma_h;
    const int pixel_bytes = d->comp[p].step;
    src[p] = picture.planes[p] + static_cast<ptrdiff_t>(crop.y >> shift_y) * picture.strides[p] +
             (crop.x >> shift_x) * pixel_bytes;
    strides[p] = picture.strides[p];
  }
  if (av_frame_make_writable(frame_.get()) < 0) return false;
  return sws_scale(sws_.get(), src, strides, 0, crop.height, frame_->data, frame_->linesize) > 0;
}

bool VideoEncoder::encode(const Picture& picture, int64_t pts, const PacketSink& sink) {
  if (!convert(picture)) return false;
  frame_->pts = pts;
  frame_->pict_type = AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(codec_.get(), frame_.get()) < 0) return false;
  return drain_packets(*codec_, *packet_, sink);
}

bool VideoEncoder::flush(const PacketSink& sink) {
  if (avcodec_send_frame(codec_.get(), nullptr) < 0) return false;
  return drain_packets(*codec_, *packet_, sink);
}

}  // namespace plat::av
