#pragma once
// Cuts a stream of interleaved 16-bit PCM into the blocks a microphone delivers: 1024 frames
// each, the rest of a stream that ends given out as one shorter block. Used by one thread at a
// time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <plat/media/audio_block.h>

namespace plat::capture::detail {

class PcmBlocks {
 public:
  static constexpr int frames_per_block = 1024;

  // REQUIRES: channels >= 1.
  explicit PcmBlocks(int channels) : channels_(channels) {}

  void append(const int16_t* samples, size_t count);
  bool has_block() const { return pending_.size() >= block_size(); }
  // No whole frame pending.
  bool empty() const { return whole_frames() == 0; }
  // REQUIRES: has_block().
  std::shared_ptr<const media::AudioBlock> take_block();
  // Every whole frame pending, in one block. REQUIRES: !empty().
  std::shared_ptr<const media::AudioBlock> take_rest();

 private:
  size_t block_size() const { return static_cast<size_t>(frames_per_block) * channels_; }
  size_t whole_frames() const { return pending_.size() / static_cast<size_t>(channels_); }
  std::shared_ptr<const media::AudioBlock> take(size_t count);

  const int channels_;
  std::vector<int16_t> pending_;
};

}  // namespace plat::capture::detail
