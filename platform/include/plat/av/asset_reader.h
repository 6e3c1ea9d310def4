#pragma once
// Reads an asset's decoded samples through outputs (video drawn through a composition, audio
// through a mix), within a time range, pulling one sample buffer at a time.
//
// Threads: configure (`set_time_range`, `add`) and `start_reading` from one thread, before any
// sample is read. `status`, `error` and `cancel_reading` from any thread. Each output is read
// from one thread at a time; decoding runs on the reading thread.
//
// Status: unknown, then reading after a successful `start_reading`; completed once every output
// has given its last sample; failed (with `error`) when starting or decoding fails; cancelled
// after `cancel_reading`. Outputs give no more samples once the status has left reading.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <plat/av/asset.h>
#include <plat/av/reader_output.h>
#include <plat/base/error.h>
#include <plat/media/time.h>

namespace plat::av {

enum class ReaderStatus { unknown, reading, completed, failed, cancelled };

class AssetReader : public std::enable_shared_from_this<AssetReader> {
 public:
  // Fails for a missing or unreadable asset, or on an injected failure
  // (sim::fail_reader_creation).
  static base::Result<std::shared_ptr<AssetReader>> make(std::shared_ptr<const Asset> asset);
  AssetReader(const AssetReader&) = delete;
  AssetReader& operator=(const AssetReader&) = delete;

  const std::shared_ptr<const Asset>& asset() const { return asset_; }
  // From zero to positive infinity at first. REQUIRES: before start_reading.
  media::TimeRange time_range() const;
  void set_time_range(const media::TimeRange& range);

  // False after reading has started and for an output already added to a reader.
  bool can_add(const ReaderOutput& output) const;
  // REQUIRES: can_add(*output).
  void add(std::shared_ptr<ReaderOutput> output);
  std::vector<std::shared_ptr<ReaderOutput>> outputs() const;

  // Opens every output at the range's start. False, with status failed and an error, when an
  // output cannot decode its tracks or draw its composition, for a range that does not start at
  // a finite time at or after zero with a positive duration, or on an injected failure
  // (sim::fail_start_reading). False without a change when the reader has already started.
  bool start_reading();
  // Stops reading: status cancelled (unless completed or failed already).
  void cancel_reading();

  ReaderStatus status() const;
  std::optional<base::Error> error() const;

  struct Passkey {
   private:
    Passkey() = default;
    friend class AssetReader;
  };
  AssetReader(Passkey, std::shared_ptr<const Asset> asset);

 private:
  friend class ReaderOutput;

  // From the outputs, on their reading threads.
  bool is_reading() const;
  void output_failed(std::optional<base::Error> error);
  void output_ended();

  const std::shared_ptr<const Asset> asset_;
  mutable std::mutex mutex_;
  media::TimeRange time_range_{media::Time::zero(), media::Time::positive_infinity()};
  std::vector<std::shared_ptr<ReaderOutput>> outputs_;
  ReaderStatus status_ = ReaderStatus::unknown;
  std::optional<base::Error> error_;
  size_t ended_outputs_ = 0;
};

}  // namespace plat::av
