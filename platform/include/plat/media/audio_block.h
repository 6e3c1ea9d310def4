#pragma once
// Immutable interleaved PCM frames (16-bit signed integers or 32-bit floats) of one or more
// channels. Shared through `std::shared_ptr<const AudioBlock>`; safe to read from any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include <plat/media/format_description.h>

namespace plat::media {

class AudioBlock {
 public:
  // REQUIRES: channels >= 1 and samples.size() a multiple of channels.
  static std::shared_ptr<const AudioBlock> from_int16(std::vector<int16_t> samples, int channels);
  static std::shared_ptr<const AudioBlock> from_float(std::vector<float> samples, int channels);

  SampleFormat format() const { return format_; }
  int channels() const { return channels_; }
  int64_t frame_count() const;
  // Interleaved samples; null when the block holds the other format.
  const int16_t* int16_samples() const { return format_ == SampleFormat::int16 ? int16_.data() : nullptr; }
  const float* float_samples() const { return format_ == SampleFormat::float32 ? float_.data() : nullptr; }

  AudioBlock(SampleFormat format, int channels, std::vector<int16_t> int16, std::vector<float> f);

 private:
  const SampleFormat format_;
  const int channels_;
  const std::vector<int16_t> int16_;
  const std::vector<float> float_;
};

}  // namespace plat::media
