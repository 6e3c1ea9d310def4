/*
 * Builds synthetic video and audio sample buffers for tests, and arms the timing failures that
 * SampleBuffer consults. The spec-driven builders can omit the image, the format description or
 * the channel layout, producing incomplete buffers. Audio is either a 0.5-amplitude sine or
 * silence, stored as float or int16. reset disarms both failure budgets.
 */
#include <plat/media/sim.h>

#include <cmath>
#include <numbers>

#include "media/sim_state.h"

namespace plat::media::sim {

SampleBufferRef make_video_buffer(const VideoBufferSpec& spec) {
  std::shared_ptr<gfx::PixelBuffer> image;
  if (spec.with_image) image = gfx::PixelBuffer::create(spec.width, spec.height, spec.format);
  std::shared_ptr<const FormatDescription> format;
  if (spec.with_format_description) {
    // The description's subtype is the pixel format value cast to an integer.
    format = FormatDescription::make_video(static_cast<uint32_t>(spec.format),
                                           {spec.width, spec.height});
  }
  return SampleBuffer::make_video(std::move(image), std::move(format),
                                  {spec.duration, spec.presentation, Time::invalid()});
}

SampleBufferRef make_video_buffer(std::shared_ptr<gfx::PixelBuffer> image, Time presentation,
                                  Time duration) {
  // The image must be non-null; its own size and pixel format define the description.
  auto format = FormatDescription::make_video(static_cast<uint32_t>(image->format()),
                                              {image->width(), image->height()});
  return SampleBuffer::make_video(std::move(image), std::move(format),
                                  {duration, presentation, Time::invalid()});
}

SampleBufferRef make_audio_buffer(const AudioBufferSpec& spec) {
  const size_t count = static_cast<size_t>(spec.frames) * static_cast<size_t>(spec.channels);
  std::vector<float> tone(count, 0.0f);
  // A tone of 0 Hz or below leaves the zero-filled buffer, which is silence.
  if (spec.tone_hz > 0) {
    // The phase starts from the absolute sample index of the presentation time, so buffers for
    // consecutive times continue one sine; e.g. 1 s at 48000 Hz starts at index 48000.
    const double first = std::round(spec.presentation.seconds() * spec.sample_rate);
    for (int64_t i = 0; i < spec.frames; ++i) {
      const double phase = 2 * std::numbers::pi * spec.tone_hz * (first + i) / spec.sample_rate;
      // fmod keeps the sine argument within one period. Each frame writes the same value to all of
      // its interleaved channels.
      const float v = static_cast<float>(0.5 * std::sin(std::fmod(phase, 2 * std::numbers::pi)));
      for (int c = 0; c < spec.channels; ++c) tone[i * spec.channels + c] = v;
    }
  }
  std::shared_ptr<const AudioBlock> block;
  if (spec.format == SampleFormat::float32) {
    block = AudioBlock::from_float(std::move(tone), spec.channels);
  } else {
    std::vector<int16_t> ints(count);
    // Scales to the int16 range: the peak of 0.5 becomes lround(16383.5) = 16384.
    for (size_t i = 0; i < count; ++i) ints[i] = static_cast<int16_t>(std::lround(tone[i] * 32767));
    block = AudioBlock::from_int16(std::move(ints), spec.channels);
  }
  std::shared_ptr<const FormatDescription> format;
  if (spec.with_format_description) {
    std::optional<base::Data> layout;
    if (spec.with_channel_layout) layout = channel_layout_data(spec.channels);
    format = FormatDescription::make_audio(
        AudioStreamDescription::pcm(spec.sample_rate, spec.channels, spec.format), layout);
  }
  return SampleBuffer::make_audio(std::move(block), std::move(format), spec.presentation);
}

void fail_next_timing_reads(int n) { sim_state::timing_read_failures.arm(n); }
void fail_next_timing_copies(int n) { sim_state::timing_copy_failures.arm(n); }

void reset() {
  sim_state::timing_read_failures.arm(0);
  sim_state::timing_copy_failures.arm(0);
}

}  // namespace plat::media::sim
