#pragma once
// One running capture of a session: the sources of its camera and microphone inputs, opened at
// the camera's active format, feeding the connected data outputs.
//
// Threads: everything runs on the run's own serial capture queue, which never waits for any
// other queue. `start` and `stop` wait for that queue (called on the session's client queue);
// `emit` and `set_paused` queue work on it from any thread. Paced devices capture on the media
// clock (`async_after`, so virtual time drives them); manual ones on `emit`. A video frame is
// captured only while the output's pool has a free buffer; when none is free, a recorded source
// waits for one and a live one skips that frame time. A source that fails or ends stops the run
// and tells the session (`Session::source_stopped`, with the source's error) on the capture
// queue; a live camera's failed reads are skipped until they have gone on for one second of media
// time without a frame.

#include <cstdint>
#include <memory>

#include <plat/base/status.h>
#include <plat/capture/data_output.h>
#include <plat/capture/device_input.h>
#include <plat/capture/photo_output.h>
#include <plat/capture/preview_layer.h>
#include <plat/dispatch/queue.h>

namespace plat::capture {
class Session;
}

namespace plat::capture::detail {

class DeliveryGate;

class CaptureRun : public std::enable_shared_from_this<CaptureRun> {
 public:
  struct Plan {
    std::weak_ptr<Session> session;
    std::shared_ptr<DeliveryGate> gate;
    uint64_t generation = 0;
    std::shared_ptr<DeviceInput> camera;
    std::shared_ptr<VideoDataOutput> video_output;
    std::shared_ptr<Connection> video_connection;
    std::shared_ptr<DeviceInput> microphone;
    std::shared_ptr<AudioDataOutput> audio_output;
    std::shared_ptr<Connection> audio_connection;
    // Keeps the newest frame of its connected camera, holding one more pool buffer.
    std::shared_ptr<PhotoOutput> photo_output;
    std::shared_ptr<Connection> photo_connection;
    // Shows the newest frame of the camera, holding one more pool buffer.
    std::weak_ptr<PreviewLayer> preview;
  };

  static std::shared_ptr<CaptureRun> make(Plan plan);
  explicit CaptureRun(Plan plan);
  ~CaptureRun();

  // Opens the sources and starts pacing. On an error nothing is left open.
  base::Status start();
  // Stops capturing and closes the sources. REQUIRES: not on the capture queue.
  void stop();
  void set_paused(bool paused);
  // Captures `count` buffers from `device` when it is a manual device of this run.
  void emit(const Device& device, int count);

 private:
  struct VideoLane;
  struct AudioLane;
  // `skipped`: a live camera's read failed and is let pass for now.
  enum class Step { captured, skipped, no_buffer, failed };

  base::Status open_video();
  base::Status open_audio();
  void close_sources();
  void start_pacing();
  Step capture_video();
  Step capture_audio();
  void drain_video();
  void drain_audio();
  void tick_video();
  void tick_audio();
  void buffer_freed();
  bool tolerates(VideoLane& lane, const base::Error& error);
  void fail(const base::Error& error);
  void release_photo_frame();

  const Plan plan_;
  const dispatch::QueueRef queue_;
  std::unique_ptr<VideoLane> video_;
  std::unique_ptr<AudioLane> audio_;
  // Capture-queue state.
  bool stopped_ = false;
  bool paused_ = false;
};

}  // namespace plat::capture::detail
