#pragma once
// The video and audio data outputs: they hand every captured buffer to their sample-buffer
// delegate, on the delegate's queue, one at a time, in capture order, with `async` (never inside
// the capture). A buffer of a run that `Session::stop_running` has ended is dropped at delivery,
// so no buffer reaches the delegate after `stop_running` returned: the stop waits for a delivery
// in progress, so `did_output` must never wait for the queue that stops the session.
//
// Video frames are 32-bit BGRA at the active format's size. Back-pressure: each video data
// output has a pool of buffers (8 unless set); a frame is captured only while a pool buffer is
// free, so a slow consumer slows capture instead of growing memory, and every captured frame is
// delivered. Audio buffers are 16-bit interleaved PCM.
//
// Threads: the setters from any thread; `did_output` on the delegate's queue. The delegate is
// held weakly; a released delegate gets nothing.

#include <memory>
#include <mutex>

#include <plat/capture/output.h>
#include <plat/dispatch/queue.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sample_buffer.h>

namespace plat::capture {

namespace detail {
class DeliveryGate;
}

class SampleBufferDelegate {
 public:
  virtual ~SampleBufferDelegate() = default;
  virtual void did_output(Output& output, media::SampleBufferRef sample_buffer,
                          Connection& connection) = 0;
};

class DataOutput : public Output {
 public:
  void set_delegate(std::weak_ptr<SampleBufferDelegate> delegate, dispatch::QueueRef queue);
  std::weak_ptr<SampleBufferDelegate> delegate() const;
  dispatch::QueueRef delegate_queue() const;

  // For the session's capture: queues `sample_buffer` for the delegate. False when no delegate
  // queue is set (nothing queued).
  bool deliver(media::SampleBufferRef sample_buffer, std::shared_ptr<Connection> connection,
               std::shared_ptr<detail::DeliveryGate> gate);

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<SampleBufferDelegate> delegate_;
  dispatch::QueueRef queue_;
};

class VideoDataOutput final : public DataOutput {
 public:
  static constexpr int default_pool_size = 8;
  static std::shared_ptr<VideoDataOutput> make() { return std::make_shared<VideoDataOutput>(); }

  OutputKind kind() const override { return OutputKind::video_data; }
  bool accepts(media::MediaType media) const override {
    return media == media::MediaType::video;
  }

  gfx::PixelFormat pixel_format() const { return gfx::PixelFormat::bgra32; }
  // Kept for the record: frames are never discarded, capture waits for the consumer instead.
  bool always_discards_late_video_frames() const;
  void set_always_discards_late_video_frames(bool discard);
  // Frames in flight at most; takes effect at the next start of the session.
  int pool_size() const;
  void set_pool_size(int buffers);

 private:
  mutable std::mutex settings_mutex_;
  bool discards_late_frames_ = true;
  int pool_size_ = default_pool_size;
};

class AudioDataOutput final : public DataOutput {
 public:
  static std::shared_ptr<AudioDataOutput> make() { return std::make_shared<AudioDataOutput>(); }
  OutputKind kind() const override { return OutputKind::audio_data; }
  bool accepts(media::MediaType media) const override {
    return media == media::MediaType::audio;
  }
};

}  // namespace plat::capture
