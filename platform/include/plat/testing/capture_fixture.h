#pragma once
// A fixture for capture scenarios: virtual time, a fresh sandbox, the standard devices (back and
// front synthetic cameras, a synthetic microphone) in manual-emit mode, both permissions
// authorized, and settling that waits for every queue, the main queue and the frames in flight;
// and the pixels of a captured frame. Linked into the test programs (molk_test_main). Used on
// the main thread.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/capture/data_output.h>
#include <plat/capture/device.h>
#include <plat/fs/sim.h>

namespace plat::testing {

class CaptureTest : public ::testing::Test {
 protected:
  CaptureTest();
  ~CaptureTest() override;

  capture::DevicePtr back_camera() const;
  capture::DevicePtr front_camera() const;
  capture::DevicePtr microphone() const;
  const std::string& sandbox() const { return sandbox_.path(); }

  // Lets every queue and the main queue run until nothing is left, the frames in flight
  // included. False (and the pending work written to standard error) after a minute.
  bool settle();

 private:
  fs::sim::ScratchDirectory sandbox_;
};

// A sample-buffer delegate that records what it gets and lets a test wait for a count.
class RecordingDelegate : public capture::SampleBufferDelegate {
 public:
  void did_output(capture::Output& output, media::SampleBufferRef sample_buffer,
                  capture::Connection& connection) override;
  // Waits (real time, a minute at most) until `count` buffers have arrived.
  bool wait_for(size_t count);
  std::vector<media::SampleBufferRef> buffers() const;
  // Every buffer arrived while its output's delegate queue was executing.
  bool all_on_delegate_queue() const;
  // Runs inside each delivery, before the buffer is recorded.
  void set_on_output(std::function<void(const media::SampleBufferRef&)> on_output);

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<media::SampleBufferRef> buffers_;
  std::vector<bool> on_expected_queue_;
  std::function<void(const media::SampleBufferRef&)> on_output_;
};

// The pixels of a captured frame (a BGRA camera buffer) as a fresh R, G, B, A matrix, read under
// the buffer's read-only lock; a lock that fails fails the test. Any thread.
cv::Mat frame_rgba(const media::SampleBufferRef& frame);

}  // namespace plat::testing
