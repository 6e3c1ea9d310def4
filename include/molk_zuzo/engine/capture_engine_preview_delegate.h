#pragma once
// Preview notices of the camera engine. `will_start_preview` comes on the engine's session
// queue right after the capture session started running; `did_stop_preview` is never sent.
// Held weakly by the engine.

namespace molk_zuzo {

class CaptureEngine;

class CaptureEnginePreviewDelegate {
 public:
  virtual ~CaptureEnginePreviewDelegate() = default;
  virtual void will_start_preview(CaptureEngine& engine) = 0;
  virtual void did_stop_preview(CaptureEngine& engine) = 0;
};

}  // namespace molk_zuzo
