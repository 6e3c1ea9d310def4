#pragma once
// The av area's test-control state, read by the area's own sources (see plat/av/sim.h).

#include <optional>

#include <plat/base/error.h>
#include <plat/media/media_type.h>

namespace plat::av::sim_state {

bool take_writer_creation_failure();
bool take_start_writing_failure();
bool add_input_refused(media::MediaType type);
std::optional<base::Error> take_finish_failure();
bool take_export_creation_failure();
// The injected export failure once `progress` reaches its fraction (consumed).
std::optional<base::Error> take_export_failure(double progress);
bool take_image_generation_failure();
bool take_stream_creation_failure();
bool take_decoder_allocation_failure();
bool take_reader_creation_failure();
bool take_start_reading_failure();
// An injected reading failure, once an output has read `progress` of its span (consumed); the
// inner value is the error the reader reports, if any.
std::optional<std::optional<base::Error>> take_reading_failure(double progress);
void reset_reader_controls();
// Blocks the calling export while a gate holds it at `progress`.
void export_checkpoint(double progress);

}  // namespace plat::av::sim_state
