/*
 * Gives the engine's three notice interfaces concrete do-nothing implementations, so a delegate
 * object can be built for any of them without spelling out each callback. Every override returns
 * at once and reads none of its arguments. The classes therefore share no state, keep no reference
 * to anything they receive, and impose no order on the calls. The three classes are independent of
 * one another, so a recorder that listens on more than one channel can derive from each base it
 * needs.
 */
#pragma once
// Engine delegates that ignore every notice: the session, device and video delegate interfaces
// with an empty body for each requirement. A test or benchmark delegate derives from one and
// overrides only the notices it records, so the interfaces themselves stay fully abstract.
//
// Threads: the notices arrive where the engine sends them (see each interface's header); doing
// nothing, these bases are safe on any thread.

#include <any>
#include <memory>
#include <optional>

#include <molk_zuzo/engine/capture_engine_delegate.h>
#include <molk_zuzo/engine/capture_engine_device_delegate.h>
#include <molk_zuzo/engine/capture_engine_video_delegate.h>

namespace molk_zuzo::testing {

// Nine notices covering configuration updates, the session's start, stop and interruption, and
// capture-mode changes; a derived class overrides the ones it counts and inherits the empty bodies
// for the rest.
class QuietEngineDelegate : public CaptureEngineDelegate {
 public:
  void did_update_video_configuration(CaptureEngine&, CaptureEngineVideoConfiguration&) override {}
  void did_update_audio_configuration(CaptureEngine&, CaptureEngineAudioConfiguration&) override {}
  void session_will_start(CaptureEngine&) override {}
  void session_did_start(CaptureEngine&) override {}
  void session_did_stop(CaptureEngine&) override {}
  void session_was_interrupted(CaptureEngine&) override {}
  void session_interruption_ended(CaptureEngine&) override {}
  void capture_mode_will_change(CaptureEngine&) override {}
  void capture_mode_did_change(CaptureEngine&) override {}
};

// Twelve notices: will/did pairs around device position, focus, exposure and white balance, plus
// orientation, format, clean aperture and lens position, whose payloads go unnamed because nothing
// here reads them.
class QuietDeviceDelegate : public CaptureEngineDeviceDelegate {
 public:
  void device_position_will_change(CaptureEngine&) override {}
  void device_position_did_change(CaptureEngine&) override {}
  void did_change_device_orientation(CaptureEngine&, plat::capture::VideoOrientation) override {}
  void did_change_device_format(CaptureEngine&, const plat::capture::Format&) override {}
  void did_change_clean_aperture(CaptureEngine&, plat::geo::Rect) override {}
  void did_change_lens_position(CaptureEngine&, float) override {}
  void will_start_focus(CaptureEngine&) override {}
  void did_stop_focus(CaptureEngine&) override {}
  void will_change_exposure(CaptureEngine&) override {}
  void did_change_exposure(CaptureEngine&) override {}
  void will_change_white_balance(CaptureEngine&) override {}
  void did_change_white_balance(CaptureEngine&) override {}
};

class QuietVideoDelegate : public CaptureEngineVideoDelegate {
 public:
  void did_update_video_zoom_factor(CaptureEngine&, float) override {}
  // The buffer and the queue arrive by value and are dropped on return, and no work is scheduled
  // on the queue, so a derived class that must process the frame has to override this notice.
  void will_process_raw_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                            plat::dispatch::QueueRef) override {}
  void render_to_custom_context_with_image_buffer(CaptureEngine&,
                                                  std::shared_ptr<plat::gfx::PixelBuffer>,
                                                  plat::dispatch::QueueRef) override {}
  // The std::any frame is never inspected, so this base accepts whatever type the engine puts in
  // it.
  void will_process_frame(CaptureEngine&, std::any, double, plat::dispatch::QueueRef) override {}
  void did_setup_video_in_session(CaptureEngine&, CaptureEngineSession&) override {}
  void did_setup_audio_in_session(CaptureEngine&, CaptureEngineSession&) override {}
  void did_start_clip_in_session(CaptureEngine&, CaptureEngineSession&) override {}
  // The clip shared_ptr is released on return, so a test that needs the finished clip must
  // override this notice and keep its own copy.
  void did_complete_clip(CaptureEngine&, std::shared_ptr<CaptureEngineClip>,
                         CaptureEngineSession&) override {}
  void did_append_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                      CaptureEngineSession&) override {}
  void did_skip_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                    CaptureEngineSession&) override {}
  void did_append_video_pixel_buffer(CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>,
                                     double, CaptureEngineSession&) override {}
  void did_skip_video_pixel_buffer(CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>, double,
                                   CaptureEngineSession&) override {}
  void did_append_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                      CaptureEngineSession&) override {}
  void did_skip_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                    CaptureEngineSession&) override {}
  void did_complete_session(CaptureEngine&, CaptureEngineSession&) override {}
  void did_complete_photo_capture_from_video_frame(CaptureEngine&,
                                                   std::optional<plat::base::Dict>) override {}
};

}  // namespace molk_zuzo::testing
