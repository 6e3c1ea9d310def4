/*
 * Keeps a buffer's pixels in OpenCV matrices: one four-channel plane for the 32-bit formats, or a
 * full-size one-channel plane and a half-size two-channel plane for any other format. A buffer is
 * made in one of three ways: create gives zeroed memory and can take an injected failure, wrap
 * points at caller memory and frees it through a callback when the buffer dies, and from_mat
 * adopts an existing matrix. lock and unlock only keep a count, and base_address and plane_mat
 * hand out memory only while that count is above zero. All lock state, including the two test
 * switches, is read and written under mutex_.
 */
#include <plat/gfx/pixel_buffer.h>

#include "gfx/pixel_buffer_access.h"
#include "gfx/sim_state.h"

namespace plat::gfx {

// The three four-byte-per-pixel formats; allocate treats every other format as bi-planar.
bool is_32bit(PixelFormat format) {
  return format == PixelFormat::bgra32 || format == PixelFormat::argb32 ||
         format == PixelFormat::rgba32;
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {}

// The planes are dropped before release_ runs, so no matrix still refers to wrapped bytes while
// the callback frees them.
PixelBuffer::~PixelBuffer() {
  planes_[0].release();
  planes_[1].release();
  if (release_) release_();
}

std::shared_ptr<PixelBuffer> PixelBufferAccess::allocate(int width, int height, PixelFormat format,
                                                         std::function<void()> on_release) {
  if (width <= 0 || height <= 0) return nullptr;
  std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(width, height, format));
  if (is_32bit(format)) {
    buffer->planes_[0] = cv::Mat::zeros(height, width, CV_8UC4);
  } else {
    buffer->planes_[0] = cv::Mat::zeros(height, width, CV_8UC1);
    // The chroma plane rounds up, so a 5x3 buffer gets a 3x2 chroma plane and each two-channel
    // element covers a 2x2 block of the first plane.
    buffer->planes_[1] = cv::Mat::zeros((height + 1) / 2, (width + 1) / 2, CV_8UC2);
  }
  buffer->release_ = std::move(on_release);
  return buffer;
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, PixelFormat format) {
  // The injected failure is checked here and not in allocate, so pools and other internal callers
  // that use allocate are not affected by this seam.
  if (sim_state::take_failure(sim_state::Seam::pixel_buffer_create)) return nullptr;
  return PixelBufferAccess::allocate(width, height, format);
}

std::shared_ptr<PixelBuffer> PixelBuffer::wrap(int width, int height, PixelFormat format,
                                               size_t bytes_per_row, void* bytes,
                                               std::function<void(void*)> release) {
  // Only 32-bit formats can be wrapped, and a row may be padded but must hold the pixels: width
  // 100 needs bytes_per_row of at least 400. Bad arguments return before the seam, so they do not
  // use up a pending failure.
  if (width <= 0 || height <= 0 || !bytes || !is_32bit(format) ||
      bytes_per_row < static_cast<size_t>(width) * 4)
    return nullptr;
  if (sim_state::take_failure(sim_state::Seam::pixel_buffer_create)) return nullptr;
  std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(width, height, format));
  // The matrix points into `bytes` without copying and uses bytes_per_row as its step.
  buffer->planes_[0] = cv::Mat(height, width, CV_8UC4, bytes, bytes_per_row);
  // The pointer is captured so the callback gets the address the buffer was wrapped around; with
  // no callback the memory stays the caller's.
  if (release) buffer->release_ = [release = std::move(release), bytes] { release(bytes); };
  return buffer;
}

std::shared_ptr<PixelBuffer> PixelBuffer::from_mat(cv::Mat pixels, PixelFormat format) {
  // Bad input throws a cv::Exception here rather than returning null as create and wrap do; the
  // buffer's size is taken from the matrix.
  CV_Assert(pixels.type() == CV_8UC4 && !pixels.empty() && is_32bit(format));
  std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(pixels.cols, pixels.rows, format));
  buffer->planes_[0] = std::move(pixels);
  return buffer;
}

// Any plane index past this count gives 0 or null in the accessors below instead of reading a
// missing plane.
size_t PixelBuffer::plane_count() const { return is_32bit(format_) ? 1 : 2; }

size_t PixelBuffer::bytes_per_row(size_t plane) const {
  // This can be larger than width*4 for a wrapped buffer with padded rows.
  return plane < plane_count() ? planes_[plane].step[0] : 0;
}

int PixelBuffer::plane_width(size_t plane) const {
  return plane < plane_count() ? planes_[plane].cols : 0;
}

int PixelBuffer::plane_height(size_t plane) const {
  return plane < plane_count() ? planes_[plane].rows : 0;
}

// Locks nest: each successful call adds one and needs a matching unlock. The flags are ignored,
// and while fail_lock_ is set the count is left unchanged.
bool PixelBuffer::lock(LockFlags) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (fail_lock_) return false;
  ++lock_count_;
  return true;
}

void PixelBuffer::unlock(LockFlags) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Extra unlocks are ignored, so the count never goes below zero.
  if (lock_count_ > 0) --lock_count_;
}

bool PixelBuffer::is_locked() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lock_count_ > 0;
}

int PixelBuffer::lock_count() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lock_count_;
}

void* PixelBuffer::base_address(size_t plane) const {
  std::lock_guard<std::mutex> guard(mutex_);
  // Null while unlocked, while the test switch withholds the address, or for a plane the format
  // lacks.
  if (lock_count_ == 0 || no_base_address_ || plane >= plane_count()) return nullptr;
  return planes_[plane].data;
}

cv::Mat PixelBuffer::plane_mat(size_t plane) const {
  // The lock check goes through base_address, so an empty matrix comes back in the same cases;
  // otherwise the result shares the plane's memory.
  if (!base_address(plane)) return {};
  return planes_[plane];
}

void PixelBuffer::sim_fail_lock(bool fail) {
  std::lock_guard<std::mutex> guard(mutex_);
  fail_lock_ = fail;
}

void PixelBuffer::sim_no_base_address(bool none) {
  std::lock_guard<std::mutex> guard(mutex_);
  no_base_address_ = none;
}

}  // namespace plat::gfx
