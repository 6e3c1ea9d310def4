#pragma once
// Re-encodes an asset into a new movie file at a preset size, optionally drawn through a video
// composition: decoding and encoding run on the export's own serial queue.
//
// Threads: configure from one thread before `export_async`; `status`, `error` and `progress` from
// any thread while the export runs. The completion runs on the export's queue (never inside
// `export_async`, never on the main thread) after the status has become completed, failed or
// cancelled.
//
// Presets: a size preset fits the picture (the composition's render size, else the track's
// natural size) into a box with the preset's long and short sides, in the picture's own
// orientation, keeping the aspect, never enlarging, each side rounded down to an even number: a
// 720 x 1280 picture in 960x540 gives 540 x 960; HighestQuality and Passthrough keep the size.
// Video is always re-encoded with H.264 at the preset's bit rate (Passthrough: the encoder's
// default quality, and no composition allowed); audio is copied as it is. Without a composition
// the track's preferred transform is kept. Assets without a video track cannot be exported.
//
// A composition needs a render size of 2 to 16384 pixels a side and a positive frame duration;
// an export with another fails with ErrorCode::invalid_argument.
//
// Failures: a write that finds the disk full, or an export whose estimated size (bit rate x
// duration x 1.2) exceeds the free space, fails with code 0 (ErrorCode::disk_full); every other
// failure has a non-zero code.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <plat/av/asset.h>
#include <plat/av/file_type.h>
#include <plat/av/video_composition.h>
#include <plat/base/error.h>
#include <plat/dispatch/queue.h>
#include <plat/fs/claimed_file.h>
#include <plat/fs/url.h>

namespace plat::av {

// An export preset, by name. Known names: the constants below.
class ExportPreset {
 public:
  explicit ExportPreset(std::string name) : name_(std::move(name)) {}
  static ExportPreset p640x480() { return ExportPreset("640x480"); }
  static ExportPreset p960x540() { return ExportPreset("960x540"); }
  static ExportPreset p1280x720() { return ExportPreset("1280x720"); }
  static ExportPreset p1920x1080() { return ExportPreset("1920x1080"); }
  static ExportPreset passthrough() { return ExportPreset("Passthrough"); }
  static ExportPreset highest() { return ExportPreset("HighestQuality"); }
  static ExportPreset medium() { return ExportPreset("MediumQuality"); }
  static ExportPreset low() { return ExportPreset("LowQuality"); }

  const std::string& name() const { return name_; }
  bool operator==(const ExportPreset&) const = default;

 private:
  std::string name_;
};

enum class ExportStatus { unknown, waiting, exporting, completed, failed, cancelled };

class ExportSession : public std::enable_shared_from_this<ExportSession> {
 public:
  // None for an unknown preset, an asset without tracks, or on an injected failure
  // (sim::fail_export_creation).
  static std::shared_ptr<ExportSession> make(std::shared_ptr<const Asset> asset,
                                             const ExportPreset& preset);

  std::shared_ptr<const Asset> asset() const { return asset_; }
  const ExportPreset& preset() const { return preset_; }

  void set_video_composition(std::optional<VideoComposition> composition);
  void set_output_url(fs::Url url);
  // Writes into `claimed`, a new file claimed for this export, and sets the output URL to its
  // name. A failed or cancelled export removes the file only while that name still holds it;
  // settling the claim (its final name) is left to its owner.
  void set_output_file(std::shared_ptr<fs::ClaimedFile> claimed);
  std::optional<fs::Url> output_url() const;
  void set_output_file_type(FileType type);
  std::optional<FileType> output_file_type() const;
  void set_should_optimize_for_network_use(bool optimize);

  // Starts the export on the export's queue and returns at once.
  // REQUIRES: an output URL and file type are set; called once.
  void export_async(std::function<void()> completion);
  // The export stops at its next frame and ends cancelled.
  void cancel_export();

  ExportStatus status() const;
  std::optional<base::Error> error() const;
  // 0…1: the time of the last written frame over the output duration.
  float progress() const { return progress_.load(); }

  ExportSession(std::shared_ptr<const Asset> asset, ExportPreset preset);

 private:
  void run();
  void end(ExportStatus status, std::optional<base::Error> error);

  const std::shared_ptr<const Asset> asset_;
  const ExportPreset preset_;
  const dispatch::QueueRef queue_;
  mutable std::mutex mutex_;
  std::optional<VideoComposition> composition_;
  std::optional<fs::Url> output_url_;
  std::shared_ptr<fs::ClaimedFile> claimed_output_;
  std::optional<FileType> file_type_;
  bool optimize_for_network_ = false;
  ExportStatus status_ = ExportStatus::unknown;
  std::optional<base::Error> error_;
  std::atomic<float> progress_{0};
  std::atomic<bool> cancelled_{false};
};

}  // namespace plat::av
