#pragma once
// One encoded audio stream of a muxer: encodes PCM and writes its packets. In a file that also
// holds video, audio is encoded at most a little behind the newest PCM (to bound the PCM kept),
// but its packets are written only once the video has passed them; those beyond stay held until
// the track ends, so an end time set later still cuts them. Used on one thread at a time (a
// writer's queue).

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <plat/media/audio_block.h>

#include "av/audio_encoder.h"
#include "av/muxer.h"

namespace plat::av {

class AudioTrack {
 public:
  // `follows_video`: the file has a video track whose progress decides what is written.
  AudioTrack(std::unique_ptr<AudioEncoder> encoder, int stream, bool follows_video);

  int sample_rate() const { return encoder_->context().sample_rate; }

  // Adds PCM recorded at `input_rate` whose first frame falls at output sample `position`, then
  // encodes and writes what may be. `video_reached`: the start of the newest video frame, in
  // output samples; none before the first frame.
  bool add(Muxer& muxer, const media::AudioBlock& block, double input_rate, int64_t position,
           std::optional<int64_t> video_reached);
  // The video reached a new frame: encodes and writes what may be.
  bool advance(Muxer& muxer, std::optional<int64_t> video_reached);
  // Encodes what is buffered up to `end` (output samples; everything without an end), writes the
  // packets that begin before `end` and drops the rest.
  bool finish(Muxer& muxer, std::optional<int64_t> end);

 private:
  bool hold(AVPacket& packet);
  // Writes held packets from the front while `take` accepts them.
  bool write_held(Muxer& muxer, const std::function<bool(const AVPacket&)>& take);

  std::unique_ptr<AudioEncoder> encoder_;
  const int stream_;
  const bool follows_video_;
  std::deque<ff::PacketPtr> held_;
};

}  // namespace plat::av
