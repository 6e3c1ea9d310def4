#pragma once
// Flash and torch notices of the camera engine, queued on the main queue. The mode-change
// requirements are never sent. Held weakly by the engine.

namespace molk_zuzo {

class CaptureEngine;

class CaptureEngineFlashAndTorchDelegate {
 public:
  virtual ~CaptureEngineFlashAndTorchDelegate() = default;
  virtual void did_change_flash_mode(CaptureEngine& engine) = 0;
  virtual void did_change_torch_mode(CaptureEngine& engine) = 0;
  virtual void flash_active_changed(CaptureEngine& engine) = 0;
  virtual void torch_active_changed(CaptureEngine& engine) = 0;
  virtual void flash_and_torch_availability_changed(CaptureEngine& engine) = 0;
};

}  // namespace molk_zuzo
