#pragma once
// Copies of sample buffers with their times moved back by an offset; the recording session
// writes every audio buffer through such a copy. Pure; callable from any thread.

#include <optional>

#include <plat/media/sample_buffer.h>
#include <plat/media/time.h>

namespace molk_zuzo {

// A copy of `sample_buffer` sharing its samples whose every timing entry has its decode and
// presentation times reduced by `offset` and, when `duration` is given, that duration. None when
// the timing entries cannot be read or the copy cannot be made.
// REQUIRES: sample_buffer is not null.
plat::media::SampleBufferRef create_sample_buffer(const plat::media::SampleBufferRef& sample_buffer,
                                                  plat::media::Time offset,
                                                  std::optional<plat::media::Time> duration);

}  // namespace molk_zuzo
