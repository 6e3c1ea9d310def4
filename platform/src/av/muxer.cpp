/*
 * Writes encoded streams into an FFmpeg output container. The calls must come in order: `make`,
 * then streams and metadata, then `start`, any number of `write`s, and `finish` or `abandon`.
 * Bytes go through an OutputFile whose AVIOContext is lent to the format context while the file is
 * open. `fail` keeps only the first failure, preferring the file's own error over FFmpeg's text. A
 * started file that is not finished is deleted, either through its claim or by unlinking the path.
 */
#include "av/muxer.h"

#include <unistd.h>

#include <tuple>

#include <plat/av/error.h>

extern "C" {
#include <libavutil/display.h>
}

#include "av/sim_state.h"

namespace plat::av {
namespace {

// The m4a type uses FFmpeg's "ipod" muxer; any other value falls back to mp4.
const char* format_name(FileType type) {
  switch (type) {
    case FileType::mp4: return "mp4";
    case FileType::mov: return "mov";
    case FileType::m4a: return "ipod";
  }
  return "mp4";
}

}  // namespace

base::Result<std::unique_ptr<Muxer>> Muxer::make(const std::string& path, FileType type,
                                                 std::shared_ptr<fs::ClaimedFile> claimed) {
  // Logging is quieted before any FFmpeg work, so a failure can be reported in FFmpeg's own words.
  ff::quiet_logs();
  std::unique_ptr<Muxer> muxer(new Muxer);
  muxer->path_ = path;
  muxer->claimed_ = std::move(claimed);
  // The format is chosen by name, not from the path's extension; nothing is opened until `start`.
  const int rc =
      avformat_alloc_output_context2(&muxer->context_, nullptr, format_name(type), path.c_str());
  if (rc < 0 || !muxer->context_) {
    return make_error(ErrorCode::cannot_open, "cannot prepare the container: " + ff::error_text(rc));
  }
  return muxer;
}

base::Result<std::unique_ptr<OutputFile>> Muxer::open_file() const {
  if (!claimed_) return OutputFile::create(path_);
  auto handle = claimed_->open_write();
  if (!handle) return make_error(ErrorCode::cannot_open, handle.error().description);
  return OutputFile::open(std::move(*handle));
}

Muxer::~Muxer() {
  // An unfinished file is abandoned, so it is deleted; `finish` resets `file_` on success, and
  // then the file stays.
  if (file_) abandon();
  if (context_) avformat_free_context(context_);
}

bool Muxer::wants_global_header() const {
  return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

AVStream* Muxer::new_stream() {
  // A simulated failure gives no stream, reported as failing without an FFmpeg reason.
  if (sim_state::take_stream_creation_failure()) return nullptr;
  return avformat_new_stream(context_, nullptr);
}

base::Error Muxer::stream_error(const std::string& what, int rc) const {
  return make_error(ErrorCode::codec_failure,
                    "cannot add " + what + " to " + path_ + (rc < 0 ? ": " + ff::error_text(rc) : ""));
}

base::Result<int> Muxer::add_stream(const AVCodecContext& encoder,
                                    const std::optional<geo::Transform>& transform) {
  AVStream* stream = new_stream();
  // An rc of 0 yields a message without FFmpeg's reason.
  if (!stream) return stream_error("a stream", 0);
  if (const int rc = avcodec_parameters_from_context(stream->codecpar, &encoder); rc < 0) {
    return stream_error("a stream", rc);
  }
  // FFmpeg may change this time base when the header is written, which is why `write` rescales to
  // the stream's time base at each write.
  stream->time_base = encoder.time_base;
  if (encoder.codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = encoder.framerate;
  // An identity transform stores no display matrix.
  if (transform && !transform->is_identity()) {
    const auto matrix = ff::display_matrix(*transform);
    auto* side = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
    if (!side) return stream_error("the display matrix", 0);
    std::copy(matrix.begin(), matrix.end(), side);
  }
  return stream->index;
}

base::Result<int> Muxer::add_copy_stream(const AVStream& source) {
  AVStream* stream = new_stream();
  if (!stream) return stream_error("a copied stream", 0);
  if (const int rc = avcodec_parameters_copy(stream->codecpar, source.codecpar); rc < 0) {
    return stream_error("a copied stream", rc);
  }
  // Clearing the tag lets the output container choose its own, since the source's tag may not be
  // valid in it.
  stream->codecpar->codec_tag = 0;
  stream->time_base = source.time_base;
  return stream->index;
}

void Muxer::set_metadata(const std::string& key, const std::string& value) {
  av_dict_set(&context_->metadata, key.c_str(), value.c_str(), 0);
}

AVRational Muxer::stream_time_base(int stream) const {
  return context_->streams[stream]->time_base;
}

bool Muxer::fail(int rc, const std::string& what) {
  // The file's first error is taken once, at the first failure that finds it.
  if (file_ && file_->first_error() && !file_error_) file_error_ = file_->first_error();
  // A failed write keeps the file's error for the caller; other failures say FFmpeg's reason
  // here, in its own words.
  if (error_.empty()) {
    // Only the first failure's text is kept; later failures leave it as it is.
    error_ = file_error_ ? what : what + ": " + ff::failure_text(context_, rc);
  }
  return false;
}

base::Status Muxer::start(bool fast_start) {
  // Forgetting first means that if the header fails, the report uses only what FFmpeg logged
  // during this call.
  ff::forget_logged_error();
  auto file = open_file();
  if (!file) return file.error();
  file_ = std::move(*file);
  // The AVIOContext belongs to `file_`, so `pb` is cleared before the file closes it.
  context_->pb = file_->io();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", fast_start ? "+faststart+use_metadata_tags"
                                               : "+use_metadata_tags", 0);
  const int rc = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (rc < 0) {
    fail(rc, "cannot write the header of " + path_);
    // A file error such as a full disk is reported as a write error rather than as `cannot_open`.
    return file_error_ ? write_error(*file_error_) : make_error(ErrorCode::cannot_open, error_);
  }
  return {};
}

bool Muxer::write(AVPacket& packet, int stream, AVRational time_base) {
  packet.stream_index = stream;
  // For example, going from 1/30 to 1/15360, a pts of 3 becomes 1536.
  av_packet_rescale_ts(&packet, time_base, context_->streams[stream]->time_base);
  ff::forget_logged_error();
  const int rc = av_interleaved_write_frame(context_, &packet);
  // The file may have recorded a failed write even when FFmpeg's call returned success, so both
  // are checked.
  if (rc < 0 || file_->first_error()) return fail(rc, "cannot write " + path_);
  return true;
}

bool Muxer::finish() {
  ff::forget_logged_error();
  const int rc = av_write_trailer(context_);
  context_->pb = nullptr;
  // Closing flushes the last buffered bytes, so a full disk can show only here.
  const bool closed = file_->close().ok();
  if (rc < 0 || !closed) {
    fail(rc, "cannot finish " + path_);
    // A file that could not be finished is deleted rather than left incomplete.
    abandon();
    return false;
  }
  // Resetting here keeps the destructor from abandoning a finished file.
  file_.reset();
  return true;
}

void Muxer::abandon() {
  if (!file_) return;
  if (context_) context_->pb = nullptr;
  std::ignore = file_->close();
  file_.reset();
  // A claimed file is removed through its claim; any other file is unlinked by path.
  if (claimed_) {
    claimed_->remove();
  } else {
    ::unlink(path_.c_str());
  }
}

}  // namespace plat::av
