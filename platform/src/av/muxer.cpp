#include "av/muxer.h"

#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavutil/display.h>
}

namespace plat::av {
namespace {

const char* format_name(FileType type) {
  switch (type) {
    case FileType::mp4: return "mp4";
    case FileType::mov: return "mov";
    case FileType::m4a: return "ipod";
  }
  return "mp4";
}

}  // namespace

std::unique_ptr<Muxer> Muxer::make(const std::string& path, FileType type, std::string* error) {
  ff::quiet_logs();
  std::unique_ptr<Muxer> muxer(new Muxer);
  muxer->path_ = path;
  const int rc =
      avformat_alloc_output_context2(&muxer->context_, nullptr, format_name(type), path.c_str());
  if (rc < 0 || !muxer->context_) {
    *error = "cannot prepare the container: " + ff::error_text(rc);
    return nullptr;
  }
  return muxer;
}

Muxer::~Muxer() {
  if (file_) abandon();
  if (context_) avformat_free_context(context_);
}

bool Muxer::wants_global_header() const {
  return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

int Muxer::add_stream(const AVCodecContext& encoder,
                      const std::optional<geo::Transform>& transform) {
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream) return -1;
  avcodec_parameters_from_context(stream->codecpar, &encoder);
  stream->time_base = encoder.time_base;
  if (encoder.codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = encoder.framerate;
  if (transform && !transform->is_identity()) {
    const auto matrix = ff::display_matrix(*transform);
    auto* side = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
    if (!side) return -1;
    std::copy(matrix.begin(), matrix.end(), side);
  }
  return stream->index;
}

int Muxer::add_copy_stream(const AVStream& source) {
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream) return -1;
  avcodec_parameters_copy(stream->codecpar, source.codecpar);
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
  if (file_ && file_->first_error() != 0) error_number_ = file_->first_error();
  // A failed write keeps its errno for the caller to describe; other failures say FFmpeg's
  // reason here.
  if (error_.empty()) error_ = error_number_ != 0 ? what : what + ": " + ff::error_text(rc);
  return false;
}

bool Muxer::start(bool fast_start) {
  int error_number = 0;
  file_ = OutputFile::create(path_, &error_number);
  if (!file_) {
    error_number_ = error_number;
    return fail(AVERROR(error_number), "cannot create " + path_);
  }
  context_->pb = file_->io();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", fast_start ? "+faststart+use_metadata_tags"
                                               : "+use_metadata_tags", 0);
  const int rc = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (rc < 0) return fail(rc, "cannot write the header of " + path_);
  return true;
}

bool Muxer::write(AVPacket& packet, int stream, AVRational time_base) {
  packet.stream_index = stream;
  av_packet_rescale_ts(&packet, time_base, context_->streams[stream]->time_base);
  const int rc = av_interleaved_write_frame(context_, &packet);
  if (rc < 0 || file_->first_error() != 0) return fail(rc, "cannot write " + path_);
  return true;
}

bool Muxer::finish() {
  const int rc = av_write_trailer(context_);
  context_->pb = nullptr;
  const bool closed = file_->close();
  if (rc < 0 || !closed) {
    fail(rc, "cannot finish " + path_);
    abandon();
    return false;
  }
  file_.reset();
  return true;
}

void Muxer::abandon() {
  if (!file_) return;
  if (context_) context_->pb = nullptr;
  file_->close();
  file_.reset();
  ::unlink(path_.c_str());
}

}  // namespace plat::av
