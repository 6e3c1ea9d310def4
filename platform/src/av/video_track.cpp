/*
 * Encodes pictures into a queue of held packets and writes each packet to the muxer only once its
 * duration is known. note_time stores, under each frame's time, the gap to the frame after it;
 * write_ready writes packets from the front while their pts has a stored gap, and at finish gives
 * the rest the final duration.
 */
#include "av/video_track.h"

namespace plat::av {

VideoTrack::VideoTrack(std::unique_ptr<VideoEncoder> encoder, int stream)
    : encoder_(std::move(encoder)), stream_(stream) {}

void VideoTrack::note_time(int64_t pts, int64_t own_duration) {
  if (previous_pts_) {
    previous_interval_ = pts - *previous_pts_;
    // The gap is filed under the earlier frame: frames at 0 and 3000 give durations_[0] = 3000.
    durations_[*previous_pts_] = previous_interval_;
  }
  previous_pts_ = pts;
  last_duration_ = own_duration > 0 ? own_duration : previous_interval_;
}

bool VideoTrack::hold(const AVPacket& packet) {
  held_.emplace_back(av_packet_clone(&packet));
  return held_.back() != nullptr;
}

bool VideoTrack::encode(Muxer& muxer, const Picture& picture, int64_t pts, int64_t own_duration) {
  note_time(pts, own_duration);
  return encoder_->encode(picture, pts, [&](AVPacket& p) { return hold(p); }) &&
         write_ready(muxer, false);
}

bool VideoTrack::finish(Muxer& muxer, std::optional<int64_t> end) {
  if (!encoder_->flush([&](AVPacket& p) { return hold(p); })) return false;
  if (end && previous_pts_ && *end > *previous_pts_) last_duration_ = *end - *previous_pts_;
  // With no end time, no own duration and no earlier interval (a one-frame track), one frame at
  // the encoder's rate is used: 30 fps in 1/90000 ticks gives 3000.
  if (last_duration_ <= 0) {
    last_duration_ =
        av_rescale_q(1, av_inv_q(encoder_->context().framerate), VideoEncoder::time_base);
  }
  return write_ready(muxer, true);
}

bool VideoTrack::write_ready(Muxer& muxer, bool final) {
  while (!held_.empty()) {
    AVPacket& packet = *held_.front();
    const auto known = durations_.find(packet.pts);
    if (known != durations_.end()) {
      packet.duration = known->second;
      durations_.erase(known);
    } else if (final) {
      packet.duration = last_duration_;
    } else {
      // Stopping at the first unknown packet keeps the muxer receiving packets in the encoder's
      // output order.
      break;
    }
    if (!muxer.write(packet, stream_, VideoEncoder::time_base)) return false;
    held_.pop_front();
  }
  return true;
}

}  // namespace plat::av
