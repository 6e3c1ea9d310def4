/*
 * Pulls the next sample for a reader output and reports the output's end or failure back to the
 * reader. After the end, or when the reader is gone or not reading, it returns null.
 */
#include <plat/av/reader_output.h>

#include <plat/av/asset_reader.h>

#include "av/sim_state.h"

namespace plat::av {

ReaderOutput::~ReaderOutput() = default;

media::SampleBufferRef ReaderOutput::copy_next_sample_buffer() {
  const auto reader = reader_.lock();
  if (!reader || ended_ || !reader->is_reading()) return nullptr;
  auto sample = read();
  if (!sample) {
    reader->output_failed(sample.error());
    return nullptr;
  }
  if (!*sample) {
    ended_ = true;
    reader->output_ended();
    return nullptr;
  }
  const double into = ((*sample)->presentation_time() - span_start_).seconds();
  // Progress through the span feeds the injected-failure check; an empty span counts as fully
  // read, so a pending failure at any fraction up to 1 fires.
  const double fraction = span_seconds_ > 0 ? into / span_seconds_ : 1;
  if (auto failure = sim_state::take_reading_failure(fraction)) {
    reader->output_failed(std::move(*failure));
    return nullptr;
  }
  return *sample;
}

}  // namespace plat::av
