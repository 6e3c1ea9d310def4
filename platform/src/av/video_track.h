#pragma once
// One encoded video stream of a muxer: encodes pictures and writes their packets with exact
// durations. A packet waits until its frame's duration is known (the next frame's time, or the
// end of the track), so the last frame lasts until the track's end. Used on one thread at a time.

#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "av/muxer.h"
#include "av/video_encoder.h"

namespace plat::av {

class VideoTrack {
 public:
  VideoTrack(std::unique_ptr<VideoEncoder> encoder, int stream);

  const VideoEncoder& encoder() const { return *encoder_; }
  int stream() const { return stream_; }
  // The newest time handed to `encode`, in encoder ticks.
  std::optional<int64_t> last_pts() const { return previous_pts_; }

  // Encodes one picture at `pts` (encoder ticks). `own_duration` (ticks, 0 when unknown) is used
  // when this frame ends the track without an end time.
  bool encode(Muxer& muxer, const Picture& picture, int64_t pts, int64_t own_duration);
  // Drains the encoder and writes every packet; the last frame ends at `end` (ticks) when that
  // is later than its start, else after its own duration (or the previous interval, or one
  // frame at the encoder's frame rate).
  bool finish(Muxer& muxer, std::optional<int64_t> end);

 private:
  void note_time(int64_t pts, int64_t own_duration);
  bool hold(const AVPacket& packet);
  bool write_ready(Muxer& muxer, bool final);

  std::unique_ptr<VideoEncoder> encoder_;
  const int stream_;
  std::deque<ff::PacketPtr> held_;
  std::map<int64_t, int64_t> durations_;
  std::optional<int64_t> previous_pts_;
  int64_t previous_interval_ = 0;
  int64_t last_duration_ = 0;
};

}  // namespace plat::av
