/*
 * Shifts every timing entry of a sample buffer back by an offset and hands back a retimed copy,
 * optionally giving each entry one fixed duration.
 */
#include "recording/sample_buffer_retiming.h"

namespace molk_zuzo {

plat::media::SampleBufferRef create_sample_buffer(const plat::media::SampleBufferRef& sample_buffer,
                                                  plat::media::Time offset,
                                                  std::optional<plat::media::Time> duration) {
  auto entries = sample_buffer->timing_entries();
  // Unreadable timing entries give a null buffer, never an unshifted copy.
  if (!entries) return nullptr;
  for (plat::media::TimingInfo& entry : *entries) {
    // With an offset of 2 s, a decode time of 5 s becomes 3 s.
    entry.decode = entry.decode - offset;
    entry.presentation = entry.presentation - offset;
    if (duration) entry.duration = *duration;
  }
  return sample_buffer->copy_with_timing(std::move(*entries));
}

}  // namespace molk_zuzo
