/*
 * Encodes PCM to AAC through FFmpeg. add converts each block through a cached libswresample
 * context into planar float held in converted_, then place puts it on the output timeline in an
 * audio FIFO, filling gaps with silence and cutting overlaps. encode_until and finish take frames
 * from the front of the FIFO, stamp each with fifo_start_, send it to the codec and hand the
 * packets to the sink through drain_packets. fifo_start_ is the shared timeline state: unset until
 * the first add, then advanced by each encoded frame.
 */
#include "av/audio_encoder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <plat/av/error.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace plat::av {
namespace {

// Differences in time stamps up to this many milliseconds are clock jitter, not gaps.
constexpr int jitter_ms = 2;

}  // namespace

base::Result<std::unique_ptr<AudioEncoder>> AudioEncoder::open(
    const AudioEncoderSettings& settings, bool global_header) {
  ff::quiet_logs();
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return make_error(ErrorCode::codec_failure, "no AAC encoder");
  std::unique_ptr<AudioEncoder> encoder(new AudioEncoder);
  encoder->codec_.reset(avcodec_alloc_context3(codec));
  if (!encoder->codec_) return make_error(ErrorCode::codec_failure, "out of memory");
  AVCodecContext& c = *encoder->codec_;
  // Every path into the FIFO writes planar float, matching this format.
  c.sample_fmt = AV_SAMPLE_FMT_FLTP;
  c.sample_rate = settings.sample_rate;
  av_channel_layout_default(&c.ch_layout, settings.channels);
  c.bit_rate = settings.bit_rate;
  // With a time base of 1/sample_rate, pts values equal the output sample positions that
  // fifo_start_ counts.
  c.time_base = AVRational{1, settings.sample_rate};
  // Puts the codec configuration in extradata instead of the stream, as some containers need.
  if (global_header) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int rc = avcodec_open2(&c, codec, nullptr);
  if (rc < 0) {
    return make_error(ErrorCode::codec_failure, "cannot open the audio encoder: " + ff::error_text(rc));
  }
  // frame_size is known only after avcodec_open2; the FIFO starts with room for four frames and
  // grows on write.
  encoder->fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, c.frame_size * 4);
  encoder->frame_ = ff::make_frame();
  encoder->converted_ = ff::make_frame();
  encoder->packet_ = ff::make_packet();
  if (!encoder->fifo_ || !encoder->frame_ || !encoder->converted_ || !encoder->packet_) {
    return make_error(ErrorCode::codec_failure, "out of memory");
  }
  return encoder;
}

AudioEncoder::~AudioEncoder() {
  if (fifo_) av_audio_fifo_free(fifo_);
}

std::optional<int64_t> AudioEncoder::buffered_end() const {
  if (!fifo_start_) return std::nullopt;
  // E.g. a start of 2048 with 500 frames buffered gives 2548.
  return *fifo_start_ + av_audio_fifo_size(fifo_);
}

// resample leaves the converted PCM in converted_, which place then reads.
bool AudioEncoder::add(const media::AudioBlock& block, double input_rate, int64_t position) {
  int frames = 0;
  if (!resample(block, input_rate, &frames)) return false;
  return place(frames, position);
}

bool AudioEncoder::resample(const media::AudioBlock& block, double input_rate, int* frames_out) {
  const AVCodecContext& c = *codec_;
  const AVSampleFormat format =
      block.format() == media::SampleFormat::int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
  // The rate is rounded, so 44099.6 becomes 44100; a non-positive rate or a block without channels
  // is refused.
  const int rate = static_cast<int>(std::lround(input_rate));
  if (rate <= 0 || block.channels() < 1) return false;
  if (!swr_ || swr_format_ != format || swr_rate_ != rate || swr_channels_ != block.channels()) {
    AVChannelLayout in_layout;
    av_channel_layout_default(&in_layout, block.channels());
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&c.ch_layout), AV_SAMPLE_FMT_FLTP, c.sample_rate, &in_layout,
                            format, rate, 0, nullptr) < 0) {
      return false;
    }
    swr_.reset(raw);
    if (swr_init(swr_.get()) < 0) return false;
    swr_format_ = format;
    swr_rate_ = rate;
    swr_channels_ = block.channels();
  }
  const int in_frames = static_cast<int>(block.frame_count());
  // An upper bound on output frames, including what the converter holds from earlier blocks.
  const int capacity = swr_get_out_samples(swr_.get(), in_frames);
  av_frame_unref(converted_.get());
  converted_->format = AV_SAMPLE_FMT_FLTP;
  converted_->sample_rate = c.sample_rate;
  if (av_channel_layout_copy(&converted_->ch_layout, &c.ch_layout) < 0) return false;
  // At least one frame, so the buffer gets a positive size even for an empty block.
  converted_->nb_samples = std::max(capacity, 1);
  if (av_frame_get_buffer(converted_.get(), 0) < 0) return false;
  const uint8_t* in = block.format() == media::SampleFormat::int16
                          ? reinterpret_cast<const uint8_t*>(block.int16_samples())
                          : reinterpret_cast<const uint8_t*>(block.float_samples());
  // One input pointer because the block is interleaved; n may be below in_frames while the
  // converter holds samples back.
  const int n = swr_convert(swr_.get(), converted_->data, converted_->nb_samples, &in, in_frames);
  if (n < 0) return false;
  *frames_out = n;
  return true;
}

bool AudioEncoder::place(int frames, int64_t position) {
  // E.g. 44100 Hz gives 44100 × 2 / 1000 = 88 frames of tolerance.
  const int64_t jitter = static_cast<int64_t>(codec_->sample_rate) * jitter_ms / 1000;
  int skip = 0;
  if (!fifo_start_) {
    // The track starts at zero: silence up to a late first sample, so that the encoder's priming
    // stays before the timeline.
    fifo_start_ = 0;
    // E.g. a block of 1024 frames at -100 loses its first 100; one at 300 is preceded by 300
    // frames of silence.
    if (position < 0) skip = static_cast<int>(std::min<int64_t>(-position, frames));
    if (position > 0 && !write_silence(static_cast<int>(position))) return false;
  } else {
    const int64_t expected = *buffered_end();
    // At 44100 Hz with 4096 expected, a block at 4200 (delta 104) gets 104 frames of silence
    // first, one at 4000 (delta -96) loses 96 frames, and one within ±88 is appended as is, so
    // jitter adds or removes nothing.
    const int64_t delta = position - expected;
    if (delta > jitter) {
      if (!write_silence(static_cast<int>(delta))) return false;
    } else if (delta < -jitter) {
      skip = static_cast<int>(std::min<int64_t>(-delta, frames));
    }
  }
  // A block lying wholly in the overlap writes nothing and still counts as success.
  if (skip >= frames) return true;
  void* planes[AV_NUM_DATA_POINTERS] = {};
  for (int ch = 0; ch < codec_->ch_layout.nb_channels; ++ch) {
    // Each channel plane is advanced past the skipped frames.
    planes[ch] = reinterpret_cast<float*>(converted_->data[ch]) + skip;
  }
  return av_audio_fifo_write(fifo_, planes, frames - skip) == frames - skip;
}

bool AudioEncoder::write_silence(int frames) {
  // One read-only zero buffer serves every channel plane.
  const std::vector<float> zeros(static_cast<size_t>(frames), 0.0f);
  void* planes[AV_NUM_DATA_POINTERS] = {};
  for (int ch = 0; ch < codec_->ch_layout.nb_channels; ++ch) {
    planes[ch] = const_cast<float*>(zeros.data());
  }
  return av_audio_fifo_write(fifo_, planes, frames) == frames;
}

bool AudioEncoder::encode_until(int64_t limit, const PacketSink& sink) {
  const int frame_size = codec_->frame_size;
  // A frame is encoded only when a full one is buffered and it would end by limit; with frame_size
  // 1024, start 2048 and limit 3000, it would end at 3072, so the loop stops.
  while (fifo_start_ && av_audio_fifo_size(fifo_) >= frame_size &&
         *fifo_start_ + frame_size <= limit) {
    if (!encode_frame(frame_size, sink)) return false;
  }
  return true;
}

bool AudioEncoder::finish(std::optional<int64_t> end, const PacketSink& sink) {
  if (fifo_start_) {
    if (end) {
      // E.g. start 1024, 1500 buffered and end 2000 keep 976 frames and drop 524.
      const int keep = static_cast<int>(
          std::clamp<int64_t>(*end - *fifo_start_, 0, av_audio_fifo_size(fifo_)));
      const int drop = av_audio_fifo_size(fifo_) - keep;
      // The FIFO drains only from the front: take the kept part out and put it back.
      if (drop > 0) {
        std::vector<std::vector<float>> kept(codec_->ch_layout.nb_channels,
                                             std::vector<float>(static_cast<size_t>(keep)));
        void* planes[AV_NUM_DATA_POINTERS] = {};
        for (size_t ch = 0; ch < kept.size(); ++ch) planes[ch] = kept[ch].data();
        if (av_audio_fifo_read(fifo_, planes, keep) != keep) return false;
        // Reset discards the dropped tail before the kept part is written back.
        av_audio_fifo_reset(fifo_);
        if (av_audio_fifo_write(fifo_, planes, keep) != keep) return false;
      }
    }
    while (av_audio_fifo_size(fifo_) > 0) {
      // The last frame may be shorter than frame_size.
      if (!encode_frame(std::min(av_audio_fifo_size(fifo_), codec_->frame_size), sink)) {
        return false;
      }
    }
  }
  // A null frame starts the encoder's flush, even when no PCM ever arrived; drain_packets then
  // delivers what it still holds.
  if (avcodec_send_frame(codec_.get(), nullptr) < 0) return false;
  return drain_packets(*codec_, *packet_, sink);
}

bool AudioEncoder::encode_frame(int frames, const PacketSink& sink) {
  av_frame_unref(frame_.get());
  frame_->format = AV_SAMPLE_FMT_FLTP;
  frame_->sample_rate = codec_->sample_rate;
  if (av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0) return false;
  frame_->nb_samples = frames;
  if (av_frame_get_buffer(frame_.get(), 0) < 0) return false;
  if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), frames) != frames) {
    return false;
  }
  // The frame is stamped with the FIFO's front position before that position advances past it.
  frame_->pts = *fifo_start_;
  *fifo_start_ += frames;
  if (avcodec_send_frame(codec_.get(), frame_.get()) < 0) return false;
  return drain_packets(*codec_, *packet_, sink);
}

}  // namespace plat::av
