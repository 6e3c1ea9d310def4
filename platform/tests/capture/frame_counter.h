#pragma once
// Counts the frames an output delivers and lets each go at once, so the camera's buffers never
// run out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include <plat/capture/data_output.h>

namespace plat::capture {

class FrameCounter : public SampleBufferDelegate {
 public:
  void did_output(Output&, media::SampleBufferRef, Connection&) override {
    std::lock_guard lock(mutex_);
    ++count_;
    arrived_.notify_all();
  }

  size_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Waits up to a minute until `count` frames have arrived.
  bool wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return count_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  size_t count_ = 0;
};

}  // namespace plat::capture
