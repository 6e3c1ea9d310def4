/*
 * Test steps that drive an asset writer: appending once the input is ready, and finishing while
 * noting the completion thread.
 */
#include <plat/testing/writer_steps.h>

#include <future>

#include <plat/testing/wait.h>

namespace plat::testing {

bool append_when_ready(av::WriterInput& input, media::SampleBufferRef sample) {
  // If the input is not ready in time, append is never called and false is returned.
  return wait_until([&] { return input.is_ready_for_more_media_data(); }) &&
         input.append(std::move(sample));
}

Finished finish(av::AssetWriter& writer) {
  std::promise<std::thread::id> done;
  writer.finish_writing([&] { done.set_value(std::this_thread::get_id()); });
  Finished finished;
  // get blocks until the completion handler runs, so done outlives the callback that refers to it.
  finished.completion_thread = done.get_future().get();
  finished.status = writer.status();
  finished.error = writer.error();
  return finished;
}

}  // namespace plat::testing
