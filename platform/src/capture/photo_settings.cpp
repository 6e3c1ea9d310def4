/*
 * Gives each PhotoSettings an id from a process-wide atomic counter (1, 2, 3 and so on), distinct
 * across threads.
 */
#include <plat/capture/photo_settings.h>

#include <atomic>

namespace plat::capture {

namespace {
std::atomic<int64_t> next_unique_id{1};
}

PhotoSettings::PhotoSettings(base::Dict format)
    : unique_id_(next_unique_id.fetch_add(1)), format_(std::move(format)) {}

}  // namespace plat::capture
