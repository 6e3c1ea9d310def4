/*
 * Provides a synthetic mono 16-bit source at 44100 Hz. Each read returns a block of 1024 samples
 * of a sine at the given frequency. The phase carries on across reads because the sample position
 * keeps counting.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <plat/capture/sources.h>

namespace plat::capture {

namespace {

constexpr double sample_rate = 44100;
// 1024 frames at 44100 Hz is about 23 ms per block.
constexpr int frames_per_block = 1024;

// Silence, or a sine tone at a tenth of full scale.
class SyntheticMicrophone final : public AudioSource {
 public:
  explicit SyntheticMicrophone(double tone_hz) : tone_hz_(tone_hz) {}

  base::Result<AudioFormat> open() override { return AudioFormat{sample_rate, 1}; }

  base::Result<std::shared_ptr<const media::AudioBlock>> read() override {
    std::vector<int16_t> samples(frames_per_block);
    for (auto& sample : samples) {
      // The position increases without reset, so the tone stays continuous from block to block.
      const double t = static_cast<double>(position_++) / sample_rate;
      // An amplitude of 3276 is about a tenth of int16's 32767. A tone of 0 Hz yields silence.
      sample = static_cast<int16_t>(3276.0 * std::sin(2 * std::numbers::pi * tone_hz_ * t));
    }
    return media::AudioBlock::from_int16(std::move(samples), 1);
  }

  void close() override {}

 private:
  const double tone_hz_;
  int64_t position_ = 0;
};

}  // namespace

AudioSourceFactory synthetic_microphone(double tone_hz) {
  return [tone_hz] { return std::make_unique<SyntheticMicrophone>(tone_hz); };
}

}  // namespace plat::capture
