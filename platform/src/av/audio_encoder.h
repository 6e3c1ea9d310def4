#pragma once
// Encodes PCM to AAC with FFmpeg's native encoder. Incoming PCM (16-bit or float, interleaved,
// any rate and channel count) is converted by libswresample to planar float at the output rate
// and channel count, placed on a continuous timeline in an audio FIFO, and encoded in frames of
// 1024 samples. Used on one thread at a time (a writer's queue).
//
// Timeline: positions are output samples from the stream start, and the stream starts at 0.
// PCM that arrives later than the end of what is buffered (or, first, later than 0) leaves a gap
// that is filled with silence; PCM that overlaps what is buffered, or lies before 0, loses its
// overlapping part.

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <memory>
#include <optional>
#include <string>

#include <plat/base/error.h>

#include "av/ffmpeg_util.h"
#include "av/packet_sink.h"
#include <plat/media/audio_block.h>

namespace plat::av {

struct AudioEncoderSettings {
  int sample_rate = 44'100;
  int channels = 2;
  int64_t bit_rate = 128'000;
};

class AudioEncoder {
 public:
  // Fails with `codec_failure`.
  static base::Result<std::unique_ptr<AudioEncoder>> open(const AudioEncoderSettings& settings,
                                                          bool global_header);
  ~AudioEncoder();

  const AVCodecContext& context() const { return *codec_; }
  // Adds PCM recorded at `input_rate` whose first frame falls at output position `position`.
  bool add(const media::AudioBlock& block, double input_rate, int64_t position);
  // Encodes every whole frame that ends at or before `limit`.
  bool encode_until(int64_t limit, const PacketSink& sink);
  // Drops buffered samples at and after `end` (when given), encodes the rest, a short last frame
  // included, and drains the encoder.
  bool finish(std::optional<int64_t> end, const PacketSink& sink);
  // The position just after the last buffered sample; none before the first PCM.
  std::optional<int64_t> buffered_end() const;

 private:
  AudioEncoder() = default;
  bool resample(const media::AudioBlock& block, double input_rate, int* frames_out);
  bool place(int frames, int64_t position);
  bool write_silence(int frames);
  bool encode_frame(int frames, const PacketSink& sink);

  ff::CodecPtr codec_;
  ff::FramePtr frame_;
  ff::PacketPtr packet_;
  ff::SwrPtr swr_;
  AVSampleFormat swr_format_ = AV_SAMPLE_FMT_NONE;
  int swr_rate_ = 0;
  int swr_channels_ = 0;
  ff::FramePtr converted_;
  AVAudioFifo* fifo_ = nullptr;
  // Output position of the first sample in the FIFO; none before the first PCM.
  std::optional<int64_t> fifo_start_;
};

}  // namespace plat::av
