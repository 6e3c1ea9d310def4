#pragma once
// The reader output of decoded audio: interleaved 32-bit float PCM at the track's own sample
// rate and channel count, one buffer per decoded block, cut to the reader's time range, with the
// audio mix's volume applied.
//
// Limit: one track is read, the asset's first audio track, whatever tracks the output was made
// over; an asset's other audio tracks are not mixed in, and the audio mix's volumes for them
// are not used.
//
// Threads: as ReaderOutput.

#include <memory>
#include <optional>
#include <vector>

#include <plat/av/asset.h>
#include <plat/av/audio_mix.h>
#include <plat/av/reader_output.h>
#include <plat/base/value.h>

namespace plat::av {

class AudioDecoder;

class AudioMixOutput final : public ReaderOutput {
 public:
  // Over the asset's audio tracks. Only PCM as decoded is offered: `audio_settings` must be
  // none. Fails without an audio track or with settings.
  static base::Result<std::shared_ptr<AudioMixOutput>> make(
      std::vector<Track> tracks, std::optional<base::Dict> audio_settings);
  ~AudioMixOutput() override;

  const std::vector<Track>& tracks() const { return tracks_; }
  // REQUIRES: before the reader starts.
  const std::optional<AudioMix>& audio_mix() const { return mix_; }
  void set_audio_mix(std::optional<AudioMix> mix);

  explicit AudioMixOutput(std::vector<Track> tracks);

 private:
  base::Status open(const Asset& asset, const media::TimeRange& range) override;
  base::Result<media::SampleBufferRef> read() override;

  const std::vector<Track> tracks_;
  std::optional<AudioMix> mix_;
  std::unique_ptr<AudioDecoder> decoder_;
  media::TimeRange range_;
  float volume_ = 1;
  std::shared_ptr<const media::FormatDescription> format_;
};

}  // namespace plat::av
