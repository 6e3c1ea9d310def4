#pragma once
// Steps of driving an asset writer from a test: feeding an input once it takes more data, and
// finishing the writer and waiting for its completion. Linked into the test programs
// (molk_test_main). Callable from any thread but the writer's completion queue.

#include <optional>
#include <thread>

#include <plat/av/asset_writer.h>
#include <plat/av/writer_input.h>
#include <plat/base/error.h>
#include <plat/media/sample_buffer.h>

namespace plat::testing {

// Waits until the input has room, then appends; what the append gave (false when the input had
// no room within a minute).
bool append_when_ready(av::WriterInput& input, media::SampleBufferRef sample);

// What a finished writer reported.
struct Finished {
  av::WriterStatus status = av::WriterStatus::unknown;
  std::optional<base::Error> error;
  std::thread::id completion_thread;
};

// Finishes the writer and waits for its completion.
Finished finish(av::AssetWriter& writer);

}  // namespace plat::testing
