/*
 * Represents one timed media sample, either video (a pixel buffer) or audio (an AudioBlock), each
 * with an optional format description, timing entries and keyed attachments. copy_with_timing and
 * with_attachment copy the whole buffer and change only the copy, leaving the original untouched.
 * Timing reads and timing copies consult the failure budgets in sim_state, so tests can make them
 * fail on demand.
 */
#include <plat/media/sample_buffer.h>

#include <cmath>

#include <plat/gfx/pixel_buffer.h>

#include "media/sim_state.h"

namespace plat::media {

SampleBuffer::SampleBuffer(Passkey, MediaType type) : media_type_(type) {}

SampleBufferRef SampleBuffer::make_video(std::shared_ptr<gfx::PixelBuffer> image,
                                         std::shared_ptr<const FormatDescription> format,
                                         TimingInfo timing, uint64_t capture_generation) {
  auto b = std::make_shared<SampleBuffer>(Passkey{}, MediaType::video);
  b->image_ = std::move(image);
  b->format_ = std::move(format);
  b->timing_ = {timing};
  b->sample_count_ = 1;
  b->capture_generation_ = capture_generation;
  return b;
}

SampleBufferRef SampleBuffer::make_audio(std::shared_ptr<const AudioBlock> samples,
                                         std::shared_ptr<const FormatDescription> format,
                                         Time presentation, uint64_t capture_generation) {
  auto b = std::make_shared<SampleBuffer>(Passkey{}, MediaType::audio);
  // The per-sample duration is one tick of the rounded sample rate, e.g. 48000 Hz gives 1/48000.
  // With no audio format the rate is 0, and Time::make then returns an invalid time.
  const double rate = format && format->audio_description()
                          ? format->audio_description()->sample_rate
                          : 0.0;
  const Time one_sample = Time::make(1, static_cast<int32_t>(std::lround(rate)));
  b->sample_count_ = samples ? samples->frame_count() : 0;
  b->audio_ = std::move(samples);
  b->format_ = std::move(format);
  // A single entry covers all samples; total_duration multiplies its duration by sample_count_.
  b->timing_ = {{one_sample, presentation, Time::invalid()}};
  b->capture_generation_ = capture_generation;
  return b;
}

Time SampleBuffer::presentation_time() const {
  return timing_.empty() ? Time::invalid() : timing_.front().presentation;
}

Time SampleBuffer::decode_time() const {
  return timing_.empty() ? Time::invalid() : timing_.front().decode;
}

Time SampleBuffer::total_duration() const {
  if (timing_.empty()) return Time::invalid();
  if (timing_.size() == 1) {
    const Time& d = timing_.front().duration;
    // Example: a duration of 1/48000 with 1024 samples gives 1024/48000. A non-numeric duration is
    // returned unchanged.
    return d.is_numeric() ? Time::make(d.value * sample_count_, d.timescale) : d;
  }
  // With one entry per sample the durations are summed, so mixed timescales go through Time's
  // addition.
  Time sum = Time::zero();
  for (const TimingInfo& t : timing_) sum = sum + t.duration;
  return sum;
}

std::optional<std::vector<TimingInfo>> SampleBuffer::timing_entries() const {
  // An armed read-failure budget makes this return no entries instead of the stored ones.
  if (sim_state::timing_read_failures.take()) return std::nullopt;
  return timing_;
}

SampleBufferRef SampleBuffer::copy_with_timing(std::vector<TimingInfo> entries) const {
  if (sim_state::timing_copy_failures.take()) return nullptr;
  // More than one entry must match the sample count exactly; zero entries or one entry are
  // accepted for any count.
  if (entries.size() > 1 && static_cast<int64_t>(entries.size()) != sample_count_) return nullptr;
  auto b = std::make_shared<SampleBuffer>(*this);
  b->timing_ = std::move(entries);
  return b;
}

std::optional<base::Value> SampleBuffer::attachment(std::string_view key) const {
  const auto it = attachments_.find(key);
  if (it == attachments_.end()) return std::nullopt;
  return it->second.value;
}

std::optional<AttachmentMode> SampleBuffer::attachment_mode(std::string_view key) const {
  const auto it = attachments_.find(key);
  if (it == attachments_.end()) return std::nullopt;
  return it->second.mode;
}

SampleBufferRef SampleBuffer::with_attachment(std::string key, base::Value value,
                                              AttachmentMode mode) const {
  auto b = std::make_shared<SampleBuffer>(*this);
  // Replaces any existing value and mode stored under the same key.
  b->attachments_.insert_or_assign(std::move(key), Attachment{std::move(value), mode});
  return b;
}

std::optional<base::Dict> SampleBuffer::attachments(AttachmentMode mode) const {
  base::Dict dict;
  for (const auto& [key, a] : attachments_) {
    if (a.mode == mode) dict.emplace(key, a.value);
  }
  // When no attachment has the requested mode, the result is nullopt rather than an empty
  // dictionary.
  if (dict.empty()) return std::nullopt;
  return dict;
}

}  // namespace plat::media
