#pragma once
// Appends bare pixel buffers to a video writer input at given times, and offers a pool of
// buffers matching the source attributes.
//
// Threads: `append` and `pixel_buffer_pool` from any thread.

#include <memory>
#include <mutex>
#include <optional>

#include <plat/av/writer_input.h>
#include <plat/base/value.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/pixel_buffer_pool.h>
#include <plat/media/time.h>

namespace plat::av {

class PixelBufferAdaptor {
 public:
  // `source_attributes`: gfx::key::pixel_format (integer code), gfx::key::width and
  // gfx::key::height (numbers). None for a null or non-video input.
  static std::shared_ptr<PixelBufferAdaptor> make(std::shared_ptr<WriterInput> input,
                                                  std::optional<base::Dict> source_attributes);

  const std::shared_ptr<WriterInput>& input() const { return input_; }
  const std::optional<base::Dict>& source_pixel_buffer_attributes() const { return attributes_; }
  // Buffers of the source format and size (the size from the output settings when the
  // attributes give none). None before the writer has started writing.
  std::shared_ptr<gfx::PixelBufferPool> pixel_buffer_pool() const;
  // Queues one picture at `presentation_time` (see WriterInput::append for refusals).
  bool append(std::shared_ptr<gfx::PixelBuffer> buffer, media::Time presentation_time);

  PixelBufferAdaptor(std::shared_ptr<WriterInput> input, std::optional<base::Dict> attributes);

 private:
  const std::shared_ptr<WriterInput> input_;
  const std::optional<base::Dict> attributes_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<gfx::PixelBufferPool> pool_;
};

}  // namespace plat::av
