/*
 * Reads a movie file's audio through the decoder and hands it out in fixed blocks, looping or
 * ending at the track's end.
 */
#include "capture/decoder_microphone.h"

#include "capture/source_errors.h"

namespace plat::capture::detail {

base::Result<AudioFormat> DecoderMicrophone::open() {
  auto decoder = av::AudioDecoder::open(path_, media::SampleFormat::int16);
  if (!decoder)
    return source_error(ErrorCode::source_unavailable, path_ + ": " + decoder.error().description);
  decoder_ = std::move(*decoder);
  blocks_.emplace(decoder_->channels());
  pass_gave_audio_ = false;
  return AudioFormat{static_cast<double>(decoder_->sample_rate()), decoder_->channels()};
}

base::Result<std::shared_ptr<const media::AudioBlock>> DecoderMicrophone::read() {
  if (!decoder_) return source_error(ErrorCode::source_failed, "microphone not open");
  // Decodes until a full block is buffered; each decoded chunk adds frame count times channels
  // int16 values, so 512 stereo frames add 1024 values.
  while (!blocks_->has_block()) {
    auto decoded = decoder_->next();
    if (!decoded) return source_error(ErrorCode::source_failed, decoded.error().description);
    if (decoded->has_value()) {
      const media::AudioBlock& samples = *(*decoded)->samples;
      blocks_->append(samples.int16_samples(),
                      static_cast<size_t>(samples.frame_count()) * samples.channels());
      pass_gave_audio_ = pass_gave_audio_ || samples.frame_count() > 0;
      continue;
    }
    // An empty decode result marks the end of the track: loop back when possible, else hand out
    // what is left, and give source_ended once nothing remains.
    if (rewind()) continue;
    if (!blocks_->empty()) return blocks_->take_rest();
    return source_error(ErrorCode::source_ended, "no more audio");
  }
  return blocks_->take_block();
}

bool DecoderMicrophone::rewind() {
  // A pass that gave no audio is not rewound, so an empty track ends instead of seeking forever.
  if (!loop_ || !pass_gave_audio_) return false;
  pass_gave_audio_ = false;
  return decoder_->seek(media::Time::zero()).ok();
}

void DecoderMicrophone::close() {
  decoder_.reset();
  blocks_.reset();
}

}  // namespace plat::capture::detail
