/*
 * Lets a client feed pixel buffers to a video writer input. The adaptor finds the input's writer
 * through a weak reference taken under the input's mutex. It then either builds a buffer pool,
 * made once and cached, or forwards a buffer to the writer's append_picture. The pool's size and
 * pixel format come from the source attributes when they are given, and otherwise from the input's
 * resolved video settings and BGRA.
 */
#include <plat/av/pixel_buffer_adaptor.h>

#include <cmath>

#include <plat/av/asset_writer.h>

#include "av/output_settings.h"

namespace plat::av {
namespace {

// None when the attributes or the key are missing, or when the value is not a finite number from 1
// to 100000; fractions are truncated.
std::optional<int> dimension(const std::optional<base::Dict>& attributes, const char* key) {
  if (!attributes) return std::nullopt;
  const auto value = base::lookup(*attributes, key);
  const auto d = value ? value->as_double() : std::nullopt;
  if (!d || !std::isfinite(*d) || *d < 1 || *d > 100'000) return std::nullopt;
  return static_cast<int>(*d);
}

}  // namespace

PixelBufferAdaptor::PixelBufferAdaptor(std::shared_ptr<WriterInput> input,
                                       std::optional<base::Dict> attributes)
    : input_(std::move(input)), attributes_(std::move(attributes)) {}

std::shared_ptr<PixelBufferAdaptor> PixelBufferAdaptor::make(
    std::shared_ptr<WriterInput> input, std::optional<base::Dict> source_attributes) {
  // Only video inputs can be adapted; a null or audio input gives null.
  if (!input || input->media_type() != media::MediaType::video) return nullptr;
  return std::make_shared<PixelBufferAdaptor>(std::move(input), std::move(source_attributes));
}

std::shared_ptr<gfx::PixelBufferPool> PixelBufferAdaptor::pixel_buffer_pool() const {
  std::shared_ptr<AssetWriter> writer;
  {
    // The writer is copied out under the input's lock, so it stays alive after the lock is
    // released.
    std::lock_guard lock(input_->mutex_);
    writer = input_->writer_.lock();
  }
  // There is no pool until the writer exists and its status is known; after that the same pool is
  // returned to every caller.
  if (!writer || writer->status() == WriterStatus::unknown) return nullptr;
  std::lock_guard lock(mutex_);
  if (pool_) return pool_;
  gfx::PixelFormat format = gfx::PixelFormat::bgra32;
  if (attributes_) {
    if (const auto code = base::lookup(*attributes_, gfx::key::pixel_format)) {
      if (const auto n = code->as_int()) format = static_cast<gfx::PixelFormat>(*n);
    }
  }
  // Each side falls back on its own to the resolved width or height, so an attributes dictionary
  // that gives only a width keeps the input's height.
  const int width = dimension(attributes_, gfx::key::width).value_or(input_->resolved_->video.width);
  const int height =
      dimension(attributes_, gfx::key::height).value_or(input_->resolved_->video.height);
  pool_ = gfx::PixelBufferPool::make(width, height, format);
  return pool_;
}

bool PixelBufferAdaptor::append(std::shared_ptr<gfx::PixelBuffer> buffer,
                                media::Time presentation_time) {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(input_->mutex_);
    writer = input_->writer_.lock();
  }
  if (!writer) return false;
  // No decode time is passed, and the writer decides whether the picture is taken.
  return writer->append_picture(*input_, std::move(buffer), presentation_time,
                                media::Time::invalid());
}

}  // namespace plat::av
