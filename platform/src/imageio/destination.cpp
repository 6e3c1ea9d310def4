/*
 * Collects image frames for one file and writes them when finalized. make checks that the target's
 * directory exists and can be written. add_image accepts bitmaps, up to the declared count, each
 * with its own properties. finalize may be called once; it turns the GIF delay and loop-count
 * properties into a GIF file through write_gif. Both creation and finalizing can be made to fail
 * through the simulated failures.
 */
#include <plat/imageio/destination.h>

#include <unistd.h>

#include <plat/fs/files.h>
#include <plat/imageio/property_keys.h>

#include "imageio/error.h"
#include "imageio/gif_file.h"
#include "imageio/sim_state.h"

namespace plat::imageio {
namespace {

// The number under {gif: {key}} of a property dictionary.
std::optional<double> gif_number(const base::Dict& properties, std::string_view key) {
  // A missing level, a level that is not a dictionary, or a value that is not a number gives none.
  const auto gif = base::lookup(properties, key::gif);
  const auto entries = gif ? gif->as_dict() : std::nullopt;
  const auto value = entries ? base::lookup(*entries, key) : std::nullopt;
  return value ? value->as_double() : std::nullopt;
}

}  // namespace

Destination::Destination(Passkey, fs::Url url, Type type, size_t count)
    : url_(std::move(url)), type_(type), count_(count) {}

base::Result<std::unique_ptr<Destination>> Destination::make(const fs::Url& url, Type type,
                                                             size_t count) {
  if (sim_state::take_destination_failure()) {
    return make_error(base::code::io_failure, "cannot create a destination at " + url.path());
  }
  const std::string directory = url.deleting_last_component().path();
  // A URL that is itself a directory, or whose parent directory is missing, gives not_found.
  if (url.is_directory() || !fs::is_directory(directory)) {
    return make_error(base::code::not_found, "no directory for " + url.path());
  }
  // Only the directory's write permission is checked here; nothing is written until finalize.
  if (::access(directory.c_str(), W_OK) != 0) {
    return make_error(base::code::io_failure, directory + " cannot be written");
  }
  return std::make_unique<Destination>(Passkey{}, url, type, count);
}

void Destination::set_properties(const base::Dict& properties) { properties_ = properties; }

base::Status Destination::add_image(std::shared_ptr<const gfx::Bitmap> bitmap,
                                    const base::Dict& properties) {
  if (finalized_) return make_error(base::code::invalid_state, "the destination is finalized");
  // The count is checked before the bitmap, so a call past the limit reports the limit even when
  // its bitmap is null.
  if (frames_.size() >= count_) {
    return make_error(base::code::invalid_argument,
                      "the destination takes " + std::to_string(count_) + " images");
  }
  if (!bitmap) return make_error(base::code::invalid_argument, "an image needs a bitmap");
  frames_.push_back({std::move(bitmap), properties});
  return {};
}

base::Status Destination::finalize() {
  if (finalized_) return make_error(base::code::invalid_state, "the destination is finalized");
  // Set before any other check, so a finalize that fails (injected failure, no frames or a write
  // error) cannot be run again.
  finalized_ = true;
  if (sim_state::take_finalize_failure()) {
    return make_error(base::code::io_failure, "cannot finalize " + url_.path());
  }
  if (frames_.empty()) return make_error(base::code::invalid_state, "no image to write");
  switch (type_) {
    case Type::gif: {
      std::vector<GifFrame> frames;
      for (const Frame& frame : frames_) {
        frames.push_back(
            {frame.bitmap,
             gif_delay_hundredths(gif_number(frame.properties, key::gif_delay_time).value_or(0))});
      }
      const double loops = gif_number(properties_, key::gif_loop_count).value_or(0);
      return write_gif(url_.path(), gif_loop_count(loops), frames);
    }
  }
  // Reached only for a type the switch does not handle.
  return make_error(base::code::unsupported, "unknown image type");
}

}  // namespace plat::imageio
