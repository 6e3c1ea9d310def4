#pragma once
// The metadata output of a capture session: detected objects (faces, codes) of the video input,
// delivered to its delegate on the delegate's queue. The layer detects nothing by itself: objects
// come only through `sim::emit_metadata_objects`. Thread-safe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <plat/capture/output.h>
#include <plat/dispatch/queue.h>
#include <plat/geo/rect.h>

namespace plat::capture {

struct MetadataObject {
  // "face" or "qr".
  std::string type;
  // In device space (0...1 over the sensor frame).
  geo::Rect bounds;
  bool operator==(const MetadataObject&) const = default;
};

class MetadataObjectsDelegate {
 public:
  virtual ~MetadataObjectsDelegate() = default;
  virtual void metadata_output(class MetadataOutput& output,
                               const std::vector<MetadataObject>& objects,
                               Connection& connection) = 0;
};

class MetadataOutput final : public Output {
 public:
  static std::shared_ptr<MetadataOutput> make() { return std::make_shared<MetadataOutput>(); }
  OutputKind kind() const override { return OutputKind::metadata; }
  bool accepts(media::MediaType media) const override {
    return media == media::MediaType::video;
  }

  // "face" and "qr" while a camera is connected; none otherwise.
  std::vector<std::string> available_object_types() const;
  std::vector<std::string> object_types() const;
  // Types the output does not list as available are dropped.
  void set_object_types(std::vector<std::string> types);
  void set_delegate(std::weak_ptr<MetadataObjectsDelegate> delegate, dispatch::QueueRef queue);

  // For the test control: queues the objects of the enabled types for the delegate.
  void deliver(std::vector<MetadataObject> objects);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> types_;
  std::weak_ptr<MetadataObjectsDelegate> delegate_;
  dispatch::QueueRef queue_;
};

}  // namespace plat::capture
