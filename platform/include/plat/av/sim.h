#pragma once
// Test controls of the av area. Thread-safe; `reset` restores the defaults (nothing fails, no
// gate).

#include <optional>
#include <vector>

#include <plat/base/error.h>
#include <plat/media/media_type.h>

namespace plat::av {
class WriterInput;
}

namespace plat::av::sim {

// The next n AssetWriter::make calls give none.
void fail_writer_creation(int n);
// The next n AssetWriter::start_writing calls fail.
void fail_start_writing(int n);
// Writers refuse inputs of this media type (can_add false).
void refuse_add_input(media::MediaType type, bool refuse = true);
// The input reports not ready (and refuses appends) while set.
void set_not_ready(WriterInput& input, bool not_ready);
// The input refuses its next n appends.
void refuse_appends(WriterInput& input, int n);
// The next n finishing writers end failed with this error (the file is removed).
void fail_finish(int n, base::Error error);
// The next n ExportSession::make calls give none.
void fail_export_creation(int n);
// The next export fails with this error once its progress reaches `at_fraction` (0 fails it
// before any frame is written).
void fail_export(double at_fraction, base::Error error);
// The next n ImageGenerator::image_at calls fail.
void fail_image_generation(int n);
// The next n streams that writers and exports add to their output cannot be made, as when
// memory runs out.
void fail_stream_creation(int n);
// The next n video decoders that exports and image generators open cannot be allocated.
void fail_decoder_allocation(int n);
// The next n AssetReader::make calls fail.
void fail_reader_creation(int n);
// The next n AssetReader::start_reading calls fail.
void fail_start_reading(int n);
// The next reader fails once an output reaches this fraction of the span it reads (0: at its
// first sample), with `error`, or without an error when none is given.
void fail_reading_at(double at_fraction, std::optional<base::Error> error);
void reset();

// Holds running exports when their progress reaches each of the given fractions in turn, until
// the test releases them. While alive, exports pass through it; on destruction every hold is
// released.
class ExportGate {
 public:
  explicit ExportGate(std::vector<double> fractions);
  ~ExportGate();
  ExportGate(const ExportGate&) = delete;
  ExportGate& operator=(const ExportGate&) = delete;

  // Waits in real time until an export is held at the next fraction; false on timeout.
  bool wait_until_held(double real_timeout_seconds = 120);
  // Lets the held export go on.
  void release();
};

}  // namespace plat::av::sim
