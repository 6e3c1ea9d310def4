#pragma once
// Receives the steps of one still-photo capture, in this order, on the photo output's queue:
// will begin capture, will capture photo, did capture photo, did finish processing photo, did
// finish capture. The last two carry the error that spoiled the photo, if any. Held weakly by
// the capture: a delegate released meanwhile gets nothing more.

#include <optional>

#include <plat/base/error.h>
#include <plat/capture/photo.h>

namespace plat::capture {

class PhotoOutput;

class PhotoCaptureDelegate {
 public:
  virtual ~PhotoCaptureDelegate() = default;
  virtual void will_begin_capture(PhotoOutput& output, const ResolvedPhotoSettings& settings) = 0;
  virtual void will_capture_photo(PhotoOutput& output, const ResolvedPhotoSettings& settings) = 0;
  virtual void did_capture_photo(PhotoOutput& output, const ResolvedPhotoSettings& settings) = 0;
  virtual void did_finish_processing_photo(PhotoOutput& output, const Photo& photo,
                                           const std::optional<base::Error>& error) = 0;
  virtual void did_finish_capture(PhotoOutput& output, const ResolvedPhotoSettings& settings,
                                  const std::optional<base::Error>& error) = 0;
};

}  // namespace plat::capture
