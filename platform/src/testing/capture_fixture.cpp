/*
 * Provides a test fixture that sets up virtual time, a file sandbox and simulated capture devices
 * that emit frames manually, and tears them down after settling pending work. RecordingDelegate
 * collects delivered sample buffers under a mutex, notes whether each one arrived on its output's
 * delegate queue, and wakes waiters. frame_rgba reads a frame's pixels into an RGBA matrix.
 */
#include <plat/testing/capture_fixture.h>

#include <chrono>

#include <opencv2/imgproc.hpp>

#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/testing/settle.h>

namespace plat::testing {

CaptureTest::CaptureTest() {
  clock::sim::use_virtual_time();
  fs::sim::set_sandbox(sandbox_.path());
  // The devices are installed after the virtual clock and the sandbox are in place.
  capture::sim::Registry::install(capture::sim::standard_devices(capture::Emission::manual));
}

CaptureTest::~CaptureTest() {
  // Pending work is settled before resetting, so no callback runs against simulators that have
  // already been reset.
  settle();
  capture::sim::reset();
  fs::sim::reset();
}

capture::DevicePtr CaptureTest::back_camera() const {
  return capture::sim::Registry::device("back-camera");
}
capture::DevicePtr CaptureTest::front_camera() const {
  return capture::sim::Registry::device("front-camera");
}
capture::DevicePtr CaptureTest::microphone() const {
  return capture::sim::Registry::device("microphone");
}

bool CaptureTest::settle() { return plat::testing::settle(60); }

void RecordingDelegate::did_output(capture::Output& output, media::SampleBufferRef sample_buffer,
                                   capture::Connection& connection) {
  // The callback is copied under the lock and run outside it, so it may call set_on_output or
  // buffers without deadlocking.
  std::function<void(const media::SampleBufferRef&)> on_output;
  {
    std::lock_guard lock(mutex_);
    on_output = on_output_;
  }
  if (on_output) on_output(sample_buffer);
  const auto queue = dispatch::current_queue();
  // Assumes output is a DataOutput. A buffer counts as on the expected queue only when a current
  // queue exists and equals the delegate queue.
  const auto expected = static_cast<capture::DataOutput&>(output).delegate_queue();
  std::lock_guard lock(mutex_);
  buffers_.push_back(std::move(sample_buffer));
  on_expected_queue_.push_back(queue && queue == expected);
  arrived_.notify_all();
}

bool RecordingDelegate::wait_for(size_t count) {
  std::unique_lock lock(mutex_);
  // Returns false if fewer than count buffers have arrived after one minute.
  return arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return buffers_.size() >= count; });
}

std::vector<media::SampleBufferRef> RecordingDelegate::buffers() const {
  std::lock_guard lock(mutex_);
  return buffers_;
}

bool RecordingDelegate::all_on_delegate_queue() const {
  std::lock_guard lock(mutex_);
  for (bool on : on_expected_queue_)
    if (!on) return false;
  return true;
}

void RecordingDelegate::set_on_output(std::function<void(const media::SampleBufferRef&)> on_output) {
  std::lock_guard lock(mutex_);
  on_output_ = std::move(on_output);
}

cv::Mat frame_rgba(const media::SampleBufferRef& frame) {
  const auto pixels = frame->image_buffer();
  EXPECT_TRUE(pixels->lock(gfx::LockFlags::read_only));
  cv::Mat rgba;
  // The converted matrix owns its pixels, so it stays valid after the unlock.
  cv::cvtColor(pixels->plane_mat(), rgba, cv::COLOR_BGRA2RGBA);
  pixels->unlock(gfx::LockFlags::read_only);
  return rgba;
}

}  // namespace plat::testing
