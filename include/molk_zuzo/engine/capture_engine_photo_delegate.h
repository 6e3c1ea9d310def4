#pragma once
// Still-photo notices of the camera engine for photos taken through the photo output, each
// queued on the main queue, in the order of the requirements below. Held weakly by the engine.

#include <plat/base/value.h>
#include <plat/capture/photo.h>
#include <plat/capture/photo_output.h>

namespace molk_zuzo {

class CaptureEngine;
class CaptureEnginePhotoConfiguration;

class CaptureEnginePhotoDelegate {
 public:
  virtual ~CaptureEnginePhotoDelegate() = default;
  virtual void will_begin_capture_for(CaptureEngine& engine, plat::capture::PhotoOutput& output,
                                      const plat::capture::ResolvedPhotoSettings& settings,
                                      CaptureEnginePhotoConfiguration& photo_configuration) = 0;
  virtual void will_capture_photo_for(CaptureEngine& engine, plat::capture::PhotoOutput& output,
                                      const plat::capture::ResolvedPhotoSettings& settings,
                                      CaptureEnginePhotoConfiguration& photo_configuration) = 0;
  virtual void did_capture_photo_for(CaptureEngine& engine, plat::capture::PhotoOutput& output,
                                     const plat::capture::ResolvedPhotoSettings& settings,
                                     CaptureEnginePhotoConfiguration& photo_configuration) = 0;
  virtual void did_finish_processing_photo(CaptureEngine& engine,
                                           const plat::capture::Photo& photo,
                                           const plat::base::Dict& photo_dict,
                                           CaptureEnginePhotoConfiguration& photo_configuration) = 0;
  virtual void did_complete_photo_capture(CaptureEngine& engine) = 0;
};

}  // namespace molk_zuzo
