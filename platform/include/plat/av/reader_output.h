#pragma once
// One output of an asset reader: the decoded samples of some of the asset's tracks, one sample
// buffer at a time, within the reader's time range. Sample buffers keep the asset's own times
// (a range starting at 2 s gives a first sample at or after 2 s).
//
// Threads: configure before the reader starts. `copy_next_sample_buffer` from one thread at a
// time (different outputs of one reader may be read from different threads).

#include <memory>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/media/media_type.h>
#include <plat/media/sample_buffer.h>
#include <plat/media/time.h>

namespace plat::av {

class Asset;
class AssetReader;

class ReaderOutput {
 public:
  virtual ~ReaderOutput();
  ReaderOutput(const ReaderOutput&) = delete;
  ReaderOutput& operator=(const ReaderOutput&) = delete;

  media::MediaType media_type() const { return media_type_; }
  // Accepted for the record: samples are never shared with the asset's own buffers.
  bool always_copies_sample_data() const { return always_copies_; }
  void set_always_copies_sample_data(bool copies) { always_copies_ = copies; }

  // The next sample buffer; none at the end of the range, while the reader is not reading, and
  // when decoding fails (the reader's status is then failed, with the error).
  media::SampleBufferRef copy_next_sample_buffer();

 protected:
  explicit ReaderOutput(media::MediaType type) : media_type_(type) {}

 private:
  friend class AssetReader;

  // Opens the decoders and moves to `range`'s start, when the reader starts.
  virtual base::Status open(const Asset& asset, const media::TimeRange& range) = 0;
  // The next sample buffer within the range; null at its end.
  virtual base::Result<media::SampleBufferRef> read() = 0;

  const media::MediaType media_type_;
  bool always_copies_ = false;
  // Set when added to a reader; the reader also tells the output the span it reads.
  std::weak_ptr<AssetReader> reader_;
  bool added_ = false;
  bool ended_ = false;
  media::Time span_start_ = media::Time::zero();
  double span_seconds_ = 0;
};

}  // namespace plat::av
