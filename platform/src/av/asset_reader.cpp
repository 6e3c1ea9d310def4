/*
 * Reads an asset through outputs: outputs are added before reading starts, `start_reading` opens
 * each over the chosen time range, and the outputs report back through `output_failed` and
 * `output_ended`, which move the status to failed or completed. The mutex guards the status,
 * error, range and output list; opening the outputs runs without it.
 */
#include <plat/av/asset_reader.h>

#include <plat/av/error.h>

#include "av/sim_state.h"

namespace plat::av {

AssetReader::AssetReader(Passkey, std::shared_ptr<const Asset> asset) : asset_(std::move(asset)) {}

base::Result<std::shared_ptr<AssetReader>> AssetReader::make(std::shared_ptr<const Asset> asset) {
  if (!asset) return make_error(ErrorCode::invalid_argument, "a reader needs an asset");
  // Checks run in this order: missing asset, injected failure, then readability, which loads the
  // asset's facts.
  if (sim_state::take_reader_creation_failure()) {
    return make_error(ErrorCode::cannot_open, "cannot create a reader for " + asset->url().path());
  }
  if (!asset->is_readable()) {
    return make_error(ErrorCode::cannot_open, "cannot read " + asset->url().path());
  }
  return std::make_shared<AssetReader>(Passkey{}, std::move(asset));
}

media::TimeRange AssetReader::time_range() const {
  std::lock_guard lock(mutex_);
  return time_range_;
}

void AssetReader::set_time_range(const media::TimeRange& range) {
  std::lock_guard lock(mutex_);
  time_range_ = range;
}

bool AssetReader::can_add(const ReaderOutput& output) const {
  std::lock_guard lock(mutex_);
  // Outputs can join only before reading starts, and an output belongs to one reader at most.
  return status_ == ReaderStatus::unknown && !output.added_;
}

void AssetReader::add(std::shared_ptr<ReaderOutput> output) {
  std::lock_guard lock(mutex_);
  output->added_ = true;
  output->reader_ = weak_from_this();
  outputs_.push_back(std::move(output));
}

std::vector<std::shared_ptr<ReaderOutput>> AssetReader::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

bool AssetReader::start_reading() {
  media::TimeRange range;
  std::vector<std::shared_ptr<ReaderOutput>> outputs;
  {
    std::lock_guard lock(mutex_);
    // A reader starts once; the range and outputs are copied so the outputs open outside the lock.
    if (status_ != ReaderStatus::unknown) return false;
    range = time_range_;
    outputs = outputs_;
  }
  base::Status opened;
  // Besides an injected failure, the range must have a numeric, non-negative start and a positive
  // duration.
  if (sim_state::take_start_reading_failure()) {
    opened = make_error(ErrorCode::cannot_open, "cannot start reading " + asset_->url().path());
  } else if (!range.start.is_numeric() || range.start < media::Time::zero() ||
             !(range.duration > media::Time::zero())) {
    opened = make_error(ErrorCode::invalid_argument, "cannot read the range from " +
                                                         range.start.description() + " for " +
                                                         range.duration.description());
  }
  // The span outputs read: the range, cut at the asset's end.
  const media::Time end = std::min(range.end(), asset_->duration());
  for (const auto& output : outputs) {
    // Outputs open in order, and the first failure skips the rest.
    if (!opened.ok()) break;
    output->span_start_ = range.start;
    output->span_seconds_ = (end - range.start).seconds();
    opened = output->open(*asset_, range);
  }
  std::lock_guard lock(mutex_);
  if (!opened.ok()) {
    status_ = ReaderStatus::failed;
    error_ = opened.error();
    return false;
  }
  // A `cancel_reading` that came while the outputs opened leaves the status cancelled, and the
  // call returns false.
  if (status_ == ReaderStatus::unknown) status_ = ReaderStatus::reading;
  return status_ == ReaderStatus::reading;
}

void AssetReader::cancel_reading() {
  std::lock_guard lock(mutex_);
  if (status_ == ReaderStatus::unknown || status_ == ReaderStatus::reading) {
    status_ = ReaderStatus::cancelled;
  }
}

ReaderStatus AssetReader::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<base::Error> AssetReader::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool AssetReader::is_reading() const {
  std::lock_guard lock(mutex_);
  return status_ == ReaderStatus::reading;
}

void AssetReader::output_failed(std::optional<base::Error> error) {
  std::lock_guard lock(mutex_);
  // Only a reading reader fails this way; a failure after completion or cancellation is ignored.
  if (status_ != ReaderStatus::reading) return;
  status_ = ReaderStatus::failed;
  error_ = std::move(error);
}

void AssetReader::output_ended() {
  std::lock_guard lock(mutex_);
  // Completion comes with the call that brings the count of ended outputs up to the number of
  // added outputs.
  if (++ended_outputs_ == outputs_.size() && status_ == ReaderStatus::reading) {
    status_ = ReaderStatus::completed;
  }
}

}  // namespace plat::av
