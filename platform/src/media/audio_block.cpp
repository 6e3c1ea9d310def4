/*
 * Holds interleaved PCM audio in one of two sample formats. The factories fill only the vector
 * that matches the format and leave the other empty, and frame_count reads whichever vector the
 * format selects. Blocks are handed out as shared pointers to const, so their samples do not
 * change after creation.
 */
#include <plat/media/audio_block.h>

namespace plat::media {

AudioBlock::AudioBlock(SampleFormat format, int channels, std::vector<int16_t> int16,
                       std::vector<float> f)
    : format_(format), channels_(channels), int16_(std::move(int16)), float_(std::move(f)) {}

std::shared_ptr<const AudioBlock> AudioBlock::from_int16(std::vector<int16_t> samples,
                                                         int channels) {
  return std::make_shared<AudioBlock>(SampleFormat::int16, channels, std::move(samples),
                                      std::vector<float>{});
}

std::shared_ptr<const AudioBlock> AudioBlock::from_float(std::vector<float> samples,
                                                         int channels) {
  return std::make_shared<AudioBlock>(SampleFormat::float32, channels, std::vector<int16_t>{},
                                      std::move(samples));
}

int64_t AudioBlock::frame_count() const {
  const size_t samples = format_ == SampleFormat::int16 ? int16_.size() : float_.size();
  // Samples are interleaved, so 1024 stereo samples give 512 frames; a trailing partial frame is
  // dropped by the integer division.
  return static_cast<int64_t>(samples / static_cast<size_t>(channels_));
}

}  // namespace plat::media
