#pragma once
// A sample buffer: one video frame (a pixel buffer) or a run of PCM audio frames, with timing
// entries, a format description and attachments. Immutable once made and passed as
// `SampleBufferRef` (shared pointer to const); every member is safe from any thread. Operations
// that "change" a buffer (new timing, a new attachment) give a new buffer sharing the samples.
//
// Video buffers carry one timing entry {frame duration, capture time, invalid decode time} and
// one sample. Audio buffers carry one entry whose duration is one sample (1 / sample rate) and
// as many samples as PCM frames; `total_duration` is then the frame count times that duration.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <plat/base/value.h>
#include <plat/media/audio_block.h>
#include <plat/media/format_description.h>
#include <plat/media/media_type.h>
#include <plat/media/time.h>

namespace plat::gfx {
class PixelBuffer;
}

namespace plat::media {

// Duration, presentation time stamp and decode time stamp, in that order.
struct TimingInfo {
  Time duration;
  Time presentation;
  Time decode;
  bool operator==(const TimingInfo&) const = default;
};

enum class AttachmentMode { should_not_propagate = 0, should_propagate = 1 };

class SampleBuffer;
using SampleBufferRef = std::shared_ptr<const SampleBuffer>;

class SampleBuffer {
 public:
  // A video frame. `image` and `format` may be null (a failed frame, a buffer without format).
  static SampleBufferRef make_video(std::shared_ptr<gfx::PixelBuffer> image,
                                    std::shared_ptr<const FormatDescription> format,
                                    TimingInfo timing, uint64_t capture_generation = 0);
  // PCM frames starting at `presentation`. The sample rate comes from `format`'s stream
  // description. REQUIRES: format describes linear PCM matching the block.
  static SampleBufferRef make_audio(std::shared_ptr<const AudioBlock> samples,
                                    std::shared_ptr<const FormatDescription> format,
                                    Time presentation, uint64_t capture_generation = 0);

  MediaType media_type() const { return media_type_; }
  // The pixel buffer of a video frame; none for audio or a frame without image.
  std::shared_ptr<gfx::PixelBuffer> image_buffer() const { return image_; }
  // The PCM frames of an audio buffer; none for video.
  std::shared_ptr<const AudioBlock> audio_block() const { return audio_; }
  std::shared_ptr<const FormatDescription> format_description() const { return format_; }
  int64_t sample_count() const { return sample_count_; }
  uint64_t capture_generation() const { return capture_generation_; }

  // Presentation time of the first sample; invalid without timing entries.
  Time presentation_time() const;
  Time decode_time() const;
  // The duration of all samples: sample count x the entry duration for a single entry, the sum
  // of the entries otherwise; invalid without entries.
  Time total_duration() const;
  // The timing entries; none when they cannot be read (sim::fail_next_timing_reads).
  std::optional<std::vector<TimingInfo>> timing_entries() const;
  // A new buffer sharing the samples with the given entries: none, one, or one per sample.
  // None for any other count, or on an injected failure (sim::fail_next_timing_copies).
  SampleBufferRef copy_with_timing(std::vector<TimingInfo> entries) const;

  std::optional<base::Value> attachment(std::string_view key) const;
  std::optional<AttachmentMode> attachment_mode(std::string_view key) const;
  // A new buffer sharing the samples, with `key` set (replacing an earlier value).
  SampleBufferRef with_attachment(std::string key, base::Value value, AttachmentMode mode) const;
  // The attachments of one mode; none when there are none of that mode.
  std::optional<base::Dict> attachments(AttachmentMode mode) const;

  struct Passkey {
   private:
    Passkey() = default;
    friend class SampleBuffer;
  };
  SampleBuffer(Passkey, MediaType type);

 private:
  struct Attachment {
    base::Value value;
    AttachmentMode mode;
  };

  MediaType media_type_;
  std::shared_ptr<gfx::PixelBuffer> image_;
  std::shared_ptr<const AudioBlock> audio_;
  std::shared_ptr<const FormatDescription> format_;
  std::vector<TimingInfo> timing_;
  int64_t sample_count_ = 0;
  uint64_t capture_generation_ = 0;
  std::map<std::string, Attachment, std::less<>> attachments_;
};

}  // namespace plat::media
