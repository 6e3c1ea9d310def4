/*
 * Runs a video export on a serial queue. ExportSession keeps its settings under a mutex;
 * export_async queues run, which snapshots them and hands them to a Run. The Run's go prepares the
 * reader, muxer, encoder and copied audio streams, feeds every decoded frame through emit, then
 * finishes the video track and the muxer. Without a composition each source frame is encoded at
 * its own time; with one, output frames fall on a fixed step and each shows the latest source
 * frame not after it. Progress and cancellation are atomics shared with the session, and the
 * outcome comes back through end.
 */
#include <plat/av/export_session.h>

#include <cmath>
#include <map>

#include <opencv2/imgproc.hpp>

#include <plat/av/error.h>
#include <plat/base/status.h>
#include <plat/fs/files.h>

#include "av/compositor.h"
#include "av/export_preset_table.h"
#include "av/frame_reader.h"
#include "av/muxer.h"
#include "av/picture.h"
#include "av/sim_state.h"
#include "av/turned_pictures.h"
#include "av/video_track.h"

namespace plat::av {
namespace {

// Margin over the bit-rate estimate of an export's size when checking free space.
constexpr double size_margin = 1.2;
// The longest picture side an export draws and encodes.
constexpr double max_picture_side = 16'384;

// Copies the container's metadata items of known key spaces (and its creation time).
void copy_metadata(const AVFormatContext& input, Muxer& muxer) {
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // continues after it.
  while ((entry = av_dict_get(input.metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    const std::string key = entry->key;
    const auto dot = key.find('.');
    // A key counts as an item when the part before its first dot names a known key space; every
    // other key but creation_time is dropped.
    const bool item = dot != std::string::npos &&
                      key_space_from_string(std::string_view(key).substr(0, dot));
    if (item || key == "creation_time") muxer.set_metadata(key, entry->value);
  }
}

// One export run, on the export's queue.
class Run {
 public:
  // Holds references to the asset, preset and the session's atomics, which must outlive go.
  Run(const Asset& asset, const ExportPreset& preset, std::optional<VideoComposition> composition,
      fs::Url output, std::shared_ptr<fs::ClaimedFile> claimed, FileType type, bool optimize,
      std::atomic<float>& progress, const std::atomic<bool>& cancelled)
      : asset_(asset),
        preset_(preset),
        composition_(std::move(composition)),
        output_(std::move(output)),
        claimed_(std::move(claimed)),
        type_(type),
        optimize_(optimize),
        progress_(progress),
        cancelled_(cancelled) {}

  // The final status and, unless completed, the error.
  std::pair<ExportStatus, std::optional<base::Error>> go();

 private:
  // Checks the output place and the asset, then sets up the reader, muxer, video track and copied
  // audio streams; it must run before export_frames.
  base::Status prepare();
  base::Status export_frames();
  // Encodes the output picture of `frame` at `time` and moves the progress on.
  base::Status emit(const FrameReader::Frame& frame, const media::Time& time,
                    const media::Time& until);
  // Encodes the picture of a decoded frame drawn through the composition.
  bool encode_decoded(const AVFrame& decoded, const media::Time& time, int64_t pts);
  // Encodes a BGRA picture, drawn through the composition if there is one.
  bool encode_bgra(const cv::Mat& bgra, const media::Time& time, int64_t pts);
  // Prefers the muxer's file error, mapped by write_error so a full disk stays distinct; otherwise
  // it appends the muxer's error text when a muxer exists.
  base::Error write_failure(const std::string& what) const;

  const Asset& asset_;
  const ExportPreset& preset_;
  const std::optional<VideoComposition> composition_;
  const fs::Url output_;
  // The file claimed for the output, if any; else the output is created anew.
  const std::shared_ptr<fs::ClaimedFile> claimed_;
  const FileType type_;
  const bool optimize_;
  std::atomic<float>& progress_;
  const std::atomic<bool>& cancelled_;

  PresetRule rule_;
  // Ends the composition's step loop and is the denominator of progress.
  media::Time duration_ = media::Time::zero();
  // Even on both sides, as fitted_size returns.
  PictureSize size_;
  int track_id_ = 0;
  std::unique_ptr<FrameReader> reader_;
  std::unique_ptr<Muxer> muxer_;
  std::unique_ptr<VideoTrack> video_;
  TurnedPictures turned_;
  // Input stream index to output stream index for each copied audio stream.
  std::map<int, int> copied_streams_;
  // Set by emit so that go reports cancelled rather than failed.
  bool was_cancelled_ = false;
};

base::Error Run::write_failure(const std::string& what) const {
  if (muxer_ && muxer_->file_error()) return write_error(*muxer_->file_error());
  return make_error(ErrorCode::write_failed, what + (muxer_ ? ": " + muxer_->error() : ""));
}

base::Status Run::prepare() {
  // Not checked: make only creates sessions whose preset name has a rule.
  rule_ = *preset_rule(preset_.name());
  const std::string& path = output_.path();
  if (!fs::is_directory(output_.deleting_last_component().path())) {
    return make_error(ErrorCode::not_found, "no directory for " + path);
  }
  // A claimed output is written in place, so only a new output must not exist yet.
  if (!claimed_ && fs::name_exists(path)) {
    return make_error(ErrorCode::file_exists, path + " exists");
  }
  const auto videos = asset_.tracks(media::MediaType::video);
  if (videos.empty()) return make_error(ErrorCode::no_video_track, "no video track to export");
  track_id_ = videos.front().track_id();
  duration_ = asset_.duration();

  auto reader = FrameReader::open(asset_.url().path());
  if (!reader) return reader.error();
  reader_ = std::move(*reader);
  // A composition's render size takes the place of the track's natural size.
  const geo::Size picture = composition_ ? composition_->render_size : videos.front().natural_size();
  // The negated comparison also rejects NaN sizes.
  if (!(picture.width >= 2 && picture.height >= 2)) {
    return make_error(ErrorCode::invalid_argument, "render size too small");
  }
  if (picture.width > max_picture_side || picture.height > max_picture_side) {
    return make_error(ErrorCode::invalid_argument, "render size too large");
  }
  if (composition_ && !(composition_->frame_duration.is_numeric() &&
                        composition_->frame_duration > media::Time::zero())) {
    return make_error(ErrorCode::invalid_argument, "the frame duration must be positive");
  }
  size_ = fitted_size(picture.width, picture.height, rule_);

  const double seconds = duration_.seconds();
  const auto free = fs::free_bytes(output_.deleting_last_component().path());
  // The estimate is bit rate / 8 bytes per second over the duration plus the margin; e.g. 5 Mbit/s
  // for 60 s is 37.5 MB, 45 MB with margin. A failed free-space query or a zero bit rate skips the
  // check.
  if (free.ok() && rule_.bit_rate > 0 &&
      static_cast<double>(rule_.bit_rate) / 8 * seconds * size_margin > static_cast<double>(*free)) {
    return make_error(export_disk_full, "not enough free space to export " + path);
  }

  auto muxer = Muxer::make(path, type_, claimed_);
  if (!muxer) return muxer.error();
  muxer_ = std::move(*muxer);
  VideoEncoderSettings settings;
  settings.width = size_.width;
  settings.height = size_.height;
  settings.average_bit_rate = rule_.bit_rate;
  settings.allow_frame_reordering = false;
  settings.aspect_fill = false;
  settings.expected_frame_rate =
      composition_ ? 1 / composition_->frame_duration.seconds()
                   : std::max(1.0f, videos.front().nominal_frame_rate());
  // About one key frame per second: the interval is the rounded frame rate, e.g. a 1/30 s step
  // gives 30.
  settings.max_key_frame_interval = static_cast<int>(std::lround(settings.expected_frame_rate));
  auto encoder = VideoEncoder::open(settings, muxer_->wants_global_header());
  if (!encoder) return encoder.error();
  // With a composition the pictures are drawn already placed, so the stream gets the identity;
  // otherwise the track's preferred transform is passed along with the stream.
  const auto stream = muxer_->add_stream(
      (*encoder)->context(), composition_ ? geo::Transform::identity()
                                          : videos.front().preferred_transform());
  if (!stream) return stream.error();
  video_ = std::make_unique<VideoTrack>(std::move(*encoder), *stream);
  const AVFormatContext& input = reader_->input();
  // Every audio stream of the input gets an output stream whose packets are written as read, keyed
  // by input index.
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    if (input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      const auto copied = muxer_->add_copy_stream(*input.streams[i]);
      if (!copied) return copied.error();
      copied_streams_[static_cast<int>(i)] = *copied;
    }
  }
  copy_metadata(input, *muxer_);
  // The muxer starts only once all streams and metadata are added.
  if (auto started = muxer_->start(optimize_); !started) return started.error();
  // A composition that only turns or mirrors the frames is applied to the decoded pictures.
  if (composition_) reader_->keep_decoded_pictures();
  // Packets of streams not copied are passed over by returning true; a copy is written in its
  // input stream's time base, and false reports a failed clone or write.
  reader_->set_other_packets([this](AVPacket& packet) {
    const auto out = copied_streams_.find(packet.stream_index);
    if (out == copied_streams_.end()) return true;
    const AVRational time_base = reader_->input().streams[packet.stream_index]->time_base;
    ff::PacketPtr copy(av_packet_clone(&packet));
    return copy && muxer_->write(*copy, out->second, time_base);
  });
  return {};
}

bool Run::encode_bgra(const cv::Mat& bgra, const media::Time& time, int64_t pts) {
  cv::Mat picture = bgra;
  if (composition_) {
    const geo::Size render = composition_->render_size;
    // The composition draws onto an opaque black canvas of the render size, so areas the transform
    // leaves uncovered stay black.
    picture = cv::Mat(static_cast<int>(std::lround(render.height)),
                      static_cast<int>(std::lround(render.width)), CV_8UC4,
                      cv::Scalar(0, 0, 0, 255));
    draw_transformed(bgra, composition_->transform_at(time, track_id_), picture);
  }
  // Resized with area sampling whenever the picture differs from the encoded size, as when the
  // preset's box is smaller.
  if (picture.cols != size_.width || picture.rows != size_.height) {
    cv::resize(picture, picture, cv::Size(size_.width, size_.height), 0, 0, cv::INTER_AREA);
  }
  return video_->encode(*muxer_, picture_of_bgra(picture), pts, 0);
}

// Called only with a composition, since prepare keeps decoded pictures only when there is one.
bool Run::encode_decoded(const AVFrame& decoded, const media::Time& time, int64_t pts) {
  const geo::Transform transform = composition_->transform_at(time, track_id_);
  const geo::Size render = composition_->render_size;
  const cv::Size canvas(static_cast<int>(std::lround(render.width)),
                        static_cast<int>(std::lround(render.height)));
  const bool even = size_.width % 2 == 0 && size_.height % 2 == 0;
  // When the transform is an exact turn or mirror that covers the canvas, the decoded picture goes
  // to turned_ without BGRA conversion or drawing; any other case converts it and draws it.
  if (even && fills_exactly({decoded.width, decoded.height}, transform, canvas)) {
    const auto picture = turned_.make(decoded, transform, {size_.width, size_.height});
    return picture && video_->encode(*muxer_, *picture, pts, 0);
  }
  const cv::Mat bgra = reader_->bgra_of(decoded);
  // An empty conversion counts as a failed encode.
  return !bgra.empty() && encode_bgra(bgra, time, pts);
}

base::Status Run::emit(const FrameReader::Frame& frame, const media::Time& time,
                       const media::Time& until) {
  // Cancellation is checked once per output frame, before it is encoded.
  if (cancelled_) {
    was_cancelled_ = true;
    return make_error(ErrorCode::cancelled, "export cancelled");
  }
  // The output time in the encoder's time base, rounded to nearest.
  const int64_t pts = ff::to_ticks(time, VideoEncoder::time_base);
  const bool encoded = frame.decoded ? encode_decoded(*frame.decoded, time, pts)
                                     : encode_bgra(frame.bgra, time, pts);
  if (!encoded) return write_failure("cannot encode the export");
  // Progress is the end of the emitted frame over the duration, clamped; e.g. until 15 s of 60 s
  // gives 0.25.
  const double fraction = std::clamp(until.seconds() / duration_.seconds(), 0.0, 1.0);
  progress_ = static_cast<float>(fraction);
  sim_state::export_checkpoint(fraction);
  // Each output frame is a point where an injected failure for the current fraction stops the
  // export.
  if (auto injected = sim_state::take_export_failure(fraction)) return *injected;
  return {};
}

base::Status Run::export_frames() {
  // The step is read only on the composition path.
  const media::Time step = composition_ ? composition_->frame_duration : media::Time::invalid();
  media::Time next = media::Time::zero();
  int64_t index = 0;
  std::optional<FrameReader::Frame> current;
  while (auto frame = reader_->next()) {
    if (!composition_) {
      // A source frame without a time is emitted at zero, and progress follows the frame's own
      // time.
      const media::Time time = frame->time.is_numeric() ? frame->time : media::Time::zero();
      if (auto emitted = emit(*frame, time, time); !emitted) return emitted;
      continue;
    }
    // The first source frame also covers output times before it.
    if (!current) current = frame;
    // Output frames due before this source frame show the one before it.
    while (next < frame->time && next < duration_) {
      if (auto emitted = emit(*current, next, next + step); !emitted) return emitted;
      // Times are step × index rather than a running sum, so rounding does not build up; e.g. a
      // 1/30 s step at index 90 gives 3 s.
      next = step * static_cast<double>(++index);
    }
    current = std::move(frame);
  }
  // A read that stopped on an error fails the export instead of repeating the last frame to the
  // end.
  if (reader_->failed()) return make_error(ErrorCode::decode_failed, "cannot decode the asset");
  // After the last source frame it is repeated on the step until the duration is reached.
  while (composition_ && current && next < duration_) {
    if (auto emitted = emit(*current, next, next + step); !emitted) return emitted;
    next = step * static_cast<double>(++index);
  }
  return {};
}

std::pair<ExportStatus, std::optional<base::Error>> Run::go() {
  base::Status outcome;
  // An injected failure can stop the run before anything is prepared.
  if (auto injected = sim_state::take_export_failure(0)) outcome = *injected;
  if (outcome) outcome = prepare();
  if (outcome) outcome = export_frames();
  if (outcome) {
    // The duration in encoder ticks is passed as the video track's end.
    const int64_t end = ff::to_ticks(duration_, VideoEncoder::time_base);
    if (!video_->finish(*muxer_, end) || !muxer_->finish()) {
      outcome = write_failure("cannot finish " + output_.path());
    }
  }
  // Any failure abandons the output; the status is cancelled only when emit saw the flag.
  if (!outcome) {
    if (muxer_) muxer_->abandon();
    return {was_cancelled_ ? ExportStatus::cancelled : ExportStatus::failed, outcome.error()};
  }
  // Progress reaches 1 only on completion.
  progress_ = 1;
  return {ExportStatus::completed, std::nullopt};
}

}  // namespace

// One serial queue per session, so its exports run one after another.
ExportSession::ExportSession(std::shared_ptr<const Asset> asset, ExportPreset preset)
    : asset_(std::move(asset)),
      preset_(std::move(preset)),
      queue_(dispatch::Queue::serial("plat.av.export")) {}

// Null rather than an error for an injected creation failure, a missing asset, an unknown preset
// name or an asset without tracks.
std::shared_ptr<ExportSession> ExportSession::make(std::shared_ptr<const Asset> asset,
                                                   const ExportPreset& preset) {
  if (sim_state::take_export_creation_failure()) return nullptr;
  if (!asset || !preset_rule(preset.name()) || asset->tracks().empty()) return nullptr;
  return std::make_shared<ExportSession>(std::move(asset), preset);
}

void ExportSession::set_video_composition(std::optional<VideoComposition> composition) {
  std::lock_guard lock(mutex_);
  composition_ = std::move(composition);
}

// A plain URL drops any claimed file, so the run creates the output anew and refuses an existing
// one.
void ExportSession::set_output_url(fs::Url url) {
  std::lock_guard lock(mutex_);
  output_url_ = std::move(url);
  claimed_output_.reset();
}

// The URL follows the claimed file's path, and the claim lets the run write where a file already
// exists.
void ExportSession::set_output_file(std::shared_ptr<fs::ClaimedFile> claimed) {
  std::lock_guard lock(mutex_);
  output_url_ = fs::Url::file(claimed->path());
  claimed_output_ = std::move(claimed);
}

std::optional<fs::Url> ExportSession::output_url() const {
  std::lock_guard lock(mutex_);
  return output_url_;
}

void ExportSession::set_output_file_type(FileType type) {
  std::lock_guard lock(mutex_);
  file_type_ = type;
}

std::optional<FileType> ExportSession::output_file_type() const {
  std::lock_guard lock(mutex_);
  return file_type_;
}

void ExportSession::set_should_optimize_for_network_use(bool optimize) {
  std::lock_guard lock(mutex_);
  optimize_for_network_ = optimize;
}

ExportStatus ExportSession::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<base::Error> ExportSession::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// Only sets the flag; the run sees it before it starts or at its next output frame.
void ExportSession::cancel_export() { cancelled_ = true; }

// The status is waiting at once. The job holds the session through shared_from_this until it ends,
// and the completion runs on the queue after the final status is set.
void ExportSession::export_async(std::function<void()> completion) {
  {
    std::lock_guard lock(mutex_);
    status_ = ExportStatus::waiting;
  }
  queue_->async([self = shared_from_this(), completion = std::move(completion)] {
    self->run();
    if (completion) completion();
  });
}

void ExportSession::run() {
  std::optional<VideoComposition> composition;
  std::optional<fs::Url> url;
  std::shared_ptr<fs::ClaimedFile> claimed;
  std::optional<FileType> type;
  bool optimize = false;
  {
    std::lock_guard lock(mutex_);
    status_ = ExportStatus::exporting;
    composition = composition_;
    url = output_url_;
    claimed = claimed_output_;
    type = file_type_;
    optimize = optimize_for_network_;
  }
  // Missing settings fail here instead of in prepare.
  if (!url || !type) {
    end(ExportStatus::failed,
        make_error(ErrorCode::invalid_argument, "an export needs an output URL and file type"));
    return;
  }
  if (cancelled_) {
    end(ExportStatus::cancelled, make_error(ErrorCode::cancelled, "export cancelled"));
    return;
  }
  // The rule lookup is not checked, as make accepted the name.
  if (preset_rule(preset_.name())->passthrough && composition) {
    end(ExportStatus::failed,
        make_error(ErrorCode::unsupported, "a pass-through export cannot apply a composition"));
    return;
  }
  // progress_ and cancelled_ are passed by reference, so the session sees progress and
  // cancellation while go runs.
  Run run(*asset_, preset_, std::move(composition), *url, std::move(claimed), *type, optimize,
          progress_, cancelled_);
  const auto [status, error] = run.go();
  end(status, error);
}

// Status and error are set together under the lock, so readers never see one without the other.
void ExportSession::end(ExportStatus status, std::optional<base::Error> error) {
  std::lock_guard lock(mutex_);
  status_ = status;
  error_ = std::move(error);
}

}  // namespace plat::av
