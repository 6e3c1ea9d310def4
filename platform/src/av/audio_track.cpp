#include "av/audio_track.h"

#include <algorithm>

namespace plat::av {
namespace {

// Audio is encoded once the video has passed it, so that an end time can still cut it; never
// more than this far behind the newest audio.
constexpr int64_t audio_lag_seconds = 2;

}  // namespace

AudioTrack::AudioTrack(std::unique_ptr<AudioEncoder> encoder, int stream, bool follows_video)
    : encoder_(std::move(encoder)), stream_(stream), follows_video_(follows_video) {}

bool AudioTrack::hold(AVPacket& packet) {
  ff::PacketPtr kept = ff::make_packet();
  if (!kept) return false;
  av_packet_move_ref(kept.get(), &packet);
  held_.push_back(std::move(kept));
  return true;
}

bool AudioTrack::write_held(Muxer& muxer, const std::function<bool(const AVPacket&)>& take) {
  while (!held_.empty() && take(*held_.front())) {
    if (!muxer.write(*held_.front(), stream_, encoder_->context().time_base)) return false;
    held_.pop_front();
  }
  return true;
}

bool AudioTrack::add(Muxer& muxer, const media::AudioBlock& block, double input_rate,
                     int64_t position, std::optional<int64_t> video_reached) {
  return encoder_->add(block, input_rate, position) && advance(muxer, video_reached);
}

bool AudioTrack::advance(Muxer& muxer, std::optional<int64_t> video_reached) {
  const auto buffered_end = encoder_->buffered_end();
  if (!buffered_end) return true;
  int64_t limit = *buffered_end;
  if (follows_video_) {
    limit = *buffered_end - audio_lag_seconds * sample_rate();
    if (video_reached) limit = std::max(limit, *video_reached);
  }
  if (!encoder_->encode_until(limit, [&](AVPacket& p) { return hold(p); })) return false;
  if (!follows_video_) return write_held(muxer, [](const AVPacket&) { return true; });
  if (!video_reached) return true;
  // The track ends no earlier than the start of the newest frame.
  return write_held(muxer, [&](const AVPacket& p) { return p.pts + p.duration <= *video_reached; });
}

bool AudioTrack::finish(Muxer& muxer, std::optional<int64_t> end) {
  if (!encoder_->finish(end, [&](AVPacket& p) { return hold(p); })) return false;
  const bool written = write_held(muxer, [&](const AVPacket& p) { return !end || p.pts < *end; });
  held_.clear();
  return written;
}

}  // namespace plat::av
