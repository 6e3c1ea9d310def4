/*
 * Queues samples at the back and cuts blocks from the front.
 */
#include "capture/pcm_blocks.h"

namespace plat::capture::detail {

void PcmBlocks::append(const int16_t* samples, size_t count) {
  pending_.insert(pending_.end(), samples, samples + count);
}

std::shared_ptr<const media::AudioBlock> PcmBlocks::take_block() { return take(block_size()); }

// Only whole frames go out: with 2 channels and 5 samples pending, 4 samples leave and 1 stays.
std::shared_ptr<const media::AudioBlock> PcmBlocks::take_rest() { return take(whole_frames() * channels_); }

std::shared_ptr<const media::AudioBlock> PcmBlocks::take(size_t count) {
  // Copies and then erases the front count samples; the header's REQUIRES keeps count within what
  // is pending.
  std::vector<int16_t> block(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(count));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(count));
  return media::AudioBlock::from_int16(std::move(block), channels_);
}

}  // namespace plat::capture::detail
