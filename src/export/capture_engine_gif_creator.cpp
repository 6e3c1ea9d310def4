/*
 * Writes a list of images to an animated GIF file on a concurrent queue of its own. create
 * reserves a time-stamped file name in the output directory, which is the temporary directory
 * unless set otherwise, records its URL, then encodes on the queue. The result goes to the
 * completion handler on the main queue. The directory and the recorded path sit under mutex_, so
 * they can be read and set from any thread.
 */
#include <molk_zuzo/export/capture_engine_gif_creator.h>

#include <plat/clock/date.h>
#include <plat/fs/directories.h>
#include <plat/imageio/destination.h>
#include <plat/imageio/property_keys.h>

#include <molk_zuzo/capture_engine/date_text.h>

#include "capture_engine/capture_engine_queue_label.h"
#include "export/reserved_file_name.h"

namespace molk_zuzo {
namespace {

// {gif: {key: value}}
plat::base::Dict gif_properties(std::string_view key, plat::base::Value value) {
  // Nests one key under the GIF dictionary; it serves both the file-wide loop count and the
  // per-frame delay.
  return {{std::string(plat::imageio::key::gif),
           plat::base::Dict{{std::string(key), std::move(value)}}}};
}

}  // namespace

CaptureEngineGIFCreator::CaptureEngineGIFCreator(Passkey)
    : queue_(plat::dispatch::Queue::concurrent(
          std::string(capture_engine_queue_label_prefix) + ".GIF",
          {.qos = plat::dispatch::QoS::unspecified, .target = nullptr})),
      output_directory_(plat::fs::temporary_directory()) {}

CaptureEngineGIFCreator::~CaptureEngineGIFCreator() = default;

std::shared_ptr<CaptureEngineGIFCreator> CaptureEngineGIFCreator::make() {
  return std::make_shared<CaptureEngineGIFCreator>(Passkey{});
}

std::string CaptureEngineGIFCreator::output_directory() const {
  std::lock_guard lock(mutex_);
  return output_directory_;
}

void CaptureEngineGIFCreator::set_output_directory(std::string directory) {
  std::lock_guard lock(mutex_);
  output_directory_ = std::move(directory);
}

std::optional<plat::fs::Url> CaptureEngineGIFCreator::output_file_path() const {
  std::lock_guard lock(mutex_);
  return output_file_path_;
}

std::string CaptureEngineGIFCreator::file_extension() const { return file_extension_; }

plat::dispatch::QueueRef CaptureEngineGIFCreator::queue() const { return queue_; }

std::shared_ptr<ReservedFileName> CaptureEngineGIFCreator::create_output_file_path() {
  const std::string directory = output_directory();
  // An empty directory gives no name, and create then reports failure without queueing any work.
  if (directory.empty()) return nullptr;
  // The name is the current time as ISO 8601 text followed by "-CE" and the extension, reserved
  // through ReservedFileName.
  return ReservedFileName::reserve(plat::fs::Url::file(directory, true),
                                   iso8601_text(plat::clock::date_now()) + "-CE", file_extension_);
}

void CaptureEngineGIFCreator::create(std::vector<plat::gfx::Image> gif_with_images, float delay,
                                     int loop_count, CompletionHandler completion_handler) {
  // The handler is moved into this reporter, which posts every result to the main queue and does
  // nothing when there is no handler.
  const auto report = [completion = std::move(completion_handler)](
                          bool success, std::optional<plat::fs::Url> url) {
    if (!completion) return;
    plat::dispatch::Queue::main()->async(
        [completion, success, url = std::move(url)] { completion(success, url); });
  };
  auto name = create_output_file_path();
  if (!name) {
    report(false, std::nullopt);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // The path is recorded before writing starts, so output_file_path names the file even when the
    // write later fails.
    output_file_path_ = name->url();
  }
  // The reservation moves into the closure and stays held until the write has ended; the shared
  // pointer keeps the creator alive meanwhile.
  queue_->async([self = shared_from_this(), name = std::move(name),
                 images = std::move(gif_with_images), delay, loop_count, report] {
    const bool written = write(name->url(), images, delay, loop_count).ok();
    // A failed write reports no URL.
    report(written, written ? std::optional(name->url()) : std::nullopt);
  });
}

plat::base::Status CaptureEngineGIFCreator::write(const plat::fs::Url& url,
                                                  const std::vector<plat::gfx::Image>& images,
                                                  float delay, int loop_count) {
  // The destination is sized for every image, though images without a bitmap are skipped below.
  auto destination = plat::imageio::Destination::make(url, plat::imageio::Type::gif, images.size());
  if (!destination) return destination.error();
  (*destination)->set_properties(gif_properties(plat::imageio::key::gif_loop_count, loop_count));
  const plat::base::Dict frame = gif_properties(plat::imageio::key::gif_delay_time, delay);
  for (const plat::gfx::Image& image : images) {
    const auto bitmap = image.bitmap();
    if (!bitmap) continue;
    // The first image that cannot be added ends the write with its error, and the file is not
    // finalized.
    if (auto added = (*destination)->add_image(bitmap, frame); !added.ok()) return added;
  }
  return (*destination)->finalize();
}

}  // namespace molk_zuzo
