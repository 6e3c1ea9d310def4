/*
 * Reads one asset's audio as float32 PCM sample buffers, cut to a time range and scaled by the mix
 * volume of the decoded track. make checks the track list and rejects any output settings.
 * set_audio_mix must come before open, which opens the decoder, seeks to the range start, fixes
 * the volume and builds the PCM format. read then pulls decoder blocks, trims each to the range
 * and returns the part inside it; an empty buffer marks the end of the stream or of the range.
 */
#include <plat/av/audio_mix_output.h>

#include <algorithm>
#include <vector>

#include <plat/av/error.h>

#include "av/audio_decoder.h"

namespace plat::av {
namespace {

// Frames `first` to `first + count` of a block, each sample times `volume`.
std::shared_ptr<const media::AudioBlock> part_of(const media::AudioBlock& block, int64_t first,
                                                 int64_t count, float volume) {
  const float* samples = block.float_samples();
  const int channels = block.channels();
  // Frames are interleaved, so frame f begins at sample f * channels; e.g. stereo with first 10
  // and count 5 copies samples 20 to 29.
  std::vector<float> out(samples + first * channels, samples + (first + count) * channels);
  if (volume != 1) {
    for (float& sample : out) sample *= volume;
  }
  return media::AudioBlock::from_float(std::move(out), channels);
}

}  // namespace

AudioMixOutput::AudioMixOutput(std::vector<Track> tracks)
    : ReaderOutput(media::MediaType::audio), tracks_(std::move(tracks)) {}

AudioMixOutput::~AudioMixOutput() = default;

base::Result<std::shared_ptr<AudioMixOutput>> AudioMixOutput::make(
    std::vector<Track> tracks, std::optional<base::Dict> audio_settings) {
  if (tracks.empty() || tracks.front().media_type() != media::MediaType::audio) {
    return make_error(ErrorCode::not_found, "an audio mix output needs an audio track");
  }
  if (audio_settings) {
    return make_error(ErrorCode::unsupported, "the audio mix output offers decoded PCM only");
  }
  return std::make_shared<AudioMixOutput>(std::move(tracks));
}

void AudioMixOutput::set_audio_mix(std::optional<AudioMix> mix) { mix_ = std::move(mix); }

base::Status AudioMixOutput::open(const Asset& asset, const media::TimeRange& range) {
  auto decoder = AudioDecoder::open(asset.url().path());
  if (!decoder) return decoder.error();
  // A start at or before zero needs no seek.
  if (range.start > media::Time::zero()) {
    if (auto sought = (*decoder)->seek(range.start); !sought.ok()) return sought;
  }
  // Members change only once the decoder is open and sought, so a failed open leaves the earlier
  // state as it was.
  decoder_ = std::move(*decoder);
  range_ = range;
  // The volume is fixed here, so a mix set after open takes effect only at the next open.
  volume_ = mix_ ? mix_->volume_of(decoder_->track_id()) : 1;
  format_ = media::FormatDescription::make_audio(media::AudioStreamDescription::pcm(
      decoder_->sample_rate(), decoder_->channels(), media::SampleFormat::float32));
  return {};
}

base::Result<media::SampleBufferRef> AudioMixOutput::read() {
  const int rate = decoder_->sample_rate();
  for (;;) {
    auto next = decoder_->next();
    if (!next) return next.error();
    if (!*next) return media::SampleBufferRef();
    const AudioDecoder::Block& block = **next;
    const int64_t frames = block.samples->frame_count();
    const media::Time start = block.time.converted(rate);
    // A block that starts at or after the range's end ends the read without decoding further.
    if (!(start < range_.end())) return media::SampleBufferRef();
    // Frames of the block inside the range.
    const int64_t skip =
        std::clamp<int64_t>((range_.start - start).converted(rate).value, 0, frames);
    // E.g. at 48000 Hz with a range from 1 s to 2 s, a 1024-frame block starting at 47520 gives
    // skip 480 and keep 544; the end bound (96000 - 47520 - 480 = 48000) does not cut it further.
    int64_t keep = frames - skip;
    if (range_.end().is_numeric()) {
      keep = std::min(keep, (range_.end() - start).converted(rate).value - skip);
    }
    // Blocks wholly before the range give keep 0 and are passed over, and the loop decodes the
    // next one.
    if (keep <= 0) continue;
    // The buffer's time moves forward by the skipped frames, so it names its first kept frame.
    return media::SampleBuffer::make_audio(part_of(*block.samples, skip, keep, volume_), format_,
                                           start + media::Time::make(skip, rate));
  }
}

}  // namespace plat::av
