#pragma once
// The portrait matte of a processed photo, queued on the main queue. Held weakly by the engine.

#include <plat/capture/photo.h>

namespace molk_zuzo {

class CaptureEngine;

class CaptureEnginePortraitEffectsMatteDelegate {
 public:
  virtual ~CaptureEnginePortraitEffectsMatteDelegate() = default;
  virtual void portrait_effects_matte_output(CaptureEngine& engine,
                                             const plat::capture::PortraitMatte& matte) = 0;
};

}  // namespace molk_zuzo
