#pragma once
// Decodes the first audio stream of a media file into blocks of interleaved PCM (32-bit float or
// 16-bit integer, as asked) at the stream's own sample rate and channel count, in presentation
// order. Any codec FFmpeg decodes
// will do (AAC, MP3, Opus, PCM, ...). Used on one thread at a time.

#include <memory>
#include <optional>
#include <string>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/media/audio_block.h>
#include <plat/media/time.h>

#include "av/ffmpeg_util.h"

namespace plat::av {

class AudioDecoder {
 public:
  // PCM frames starting at `time`.
  struct Block {
    std::shared_ptr<const media::AudioBlock> samples;
    media::Time time;
  };

  // Fails when the file cannot be read, has no audio stream or its decoder cannot be opened.
  static base::Result<std::unique_ptr<AudioDecoder>> open(
      const std::string& path, media::SampleFormat format = media::SampleFormat::float32);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  // The stream's id in the container (the track id).
  int track_id() const;

  // Moves to the packet at or before `time`; decoding goes on from there.
  base::Status seek(const media::Time& time);
  // The next block; none at the end of the stream; an error when reading or decoding fails.
  base::Result<std::optional<Block>> next();

 private:
  AudioDecoder() = default;
  // A decoded frame converted to a block; none while the decoder needs more input.
  base::Result<std::optional<Block>> receive();
  base::Result<Block> convert(const AVFrame& frame);

  ff::InputPtr input_;
  int stream_ = -1;
  ff::CodecPtr decoder_;
  ff::PacketPtr packet_;
  ff::FramePtr frame_;
  ff::SwrPtr swr_;
  // The input the converter was made for.
  int swr_format_ = -1;
  int swr_rate_ = 0;
  int swr_channels_ = 0;
  media::SampleFormat format_ = media::SampleFormat::float32;
  int sample_rate_ = 0;
  int channels_ = 0;
  // Where the next block starts when a frame carries no time stamp.
  std::optional<int64_t> next_position_;
  bool draining_ = false;
};

}  // namespace plat::av
