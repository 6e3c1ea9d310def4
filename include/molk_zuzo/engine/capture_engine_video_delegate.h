#pragma once
// Frame, clip, recording and photo-from-video notices of the camera engine. Held weakly by the
// engine.
//
// Queues: `will_process_raw_video_sample_buffer` runs synchronously on the session queue for
// every video frame before the engine keeps or records it (frame handling waits for it);
// `render_to_custom_context_with_image_buffer` on the session queue; the rest are queued on the
// main queue. `will_process_frame` and the two pixel-buffer requirements are never sent. A
// session-queue notice must not wait for the main queue.

#include <any>
#include <memory>
#include <optional>

#include <plat/base/value.h>
#include <plat/dispatch/queue.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sample_buffer.h>

namespace molk_zuzo {

class CaptureEngine;
class CaptureEngineClip;
class CaptureEngineSession;

class CaptureEngineVideoDelegate {
 public:
  virtual ~CaptureEngineVideoDelegate() = default;
  virtual void did_update_video_zoom_factor(CaptureEngine& engine, float zoom_factor) = 0;
  virtual void will_process_raw_video_sample_buffer(CaptureEngine& engine,
                                                    plat::media::SampleBufferRef sample_buffer,
                                                    plat::dispatch::QueueRef queue) = 0;
  virtual void render_to_custom_context_with_image_buffer(
      CaptureEngine& engine, std::shared_ptr<plat::gfx::PixelBuffer> image_buffer,
      plat::dispatch::QueueRef queue) = 0;
  virtual void will_process_frame(CaptureEngine& engine, std::any frame, double timestamp,
                                  plat::dispatch::QueueRef queue) = 0;
  virtual void did_setup_video_in_session(CaptureEngine& engine, CaptureEngineSession& session) = 0;
  virtual void did_setup_audio_in_session(CaptureEngine& engine, CaptureEngineSession& session) = 0;
  virtual void did_start_clip_in_session(CaptureEngine& engine, CaptureEngineSession& session) = 0;
  virtual void did_complete_clip(CaptureEngine& engine, std::shared_ptr<CaptureEngineClip> clip,
                                 CaptureEngineSession& session) = 0;
  virtual void did_append_video_sample_buffer(CaptureEngine& engine,
                                              plat::media::SampleBufferRef sample_buffer,
                                              CaptureEngineSession& session) = 0;
  virtual void did_skip_video_sample_buffer(CaptureEngine& engine,
                                            plat::media::SampleBufferRef sample_buffer,
                                            CaptureEngineSession& session) = 0;
  virtual void did_append_video_pixel_buffer(CaptureEngine& engine,
                                             std::shared_ptr<plat::gfx::PixelBuffer> pixel_buffer,
                                             double timestamp, CaptureEngineSession& session) = 0;
  virtual void did_skip_video_pixel_buffer(CaptureEngine& engine,
                                           std::shared_ptr<plat::gfx::PixelBuffer> pixel_buffer,
                                           double timestamp, CaptureEngineSession& session) = 0;
  virtual void did_append_audio_sample_buffer(CaptureEngine& engine,
                                              plat::media::SampleBufferRef sample_buffer,
                                              CaptureEngineSession& session) = 0;
  virtual void did_skip_audio_sample_buffer(CaptureEngine& engine,
                                            plat::media::SampleBufferRef sample_buffer,
                                            CaptureEngineSession& session) = 0;
  virtual void did_complete_session(CaptureEngine& engine, CaptureEngineSession& session) = 0;
  virtual void did_complete_photo_capture_from_video_frame(
      CaptureEngine& engine, std::optional<plat::base::Dict> photo_dict) = 0;
};

}  // namespace molk_zuzo
