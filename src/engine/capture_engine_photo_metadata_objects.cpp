#include <vector>

#include <plat/capture/metadata_output.h>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

// The engine's side of the metadata output: called on the main queue (the queue the set-up gives
// the output), it hands the objects that the preview layer can transform, in order, to the
// metadata-objects delegate there and then, an empty list included. Holds the engine weakly.
class CaptureEngine::MetadataObjectsReceiver final
    : public plat::capture::MetadataObjectsDelegate {
 public:
  explicit MetadataObjectsReceiver(std::weak_ptr<CaptureEngine> engine)
      : engine_(std::move(engine)) {}

  void metadata_output(plat::capture::MetadataOutput&,
                       const std::vector<plat::capture::MetadataObject>& objects,
                       plat::capture::Connection&) override {
    const auto engine = engine_.lock();
    if (!engine) return;
    const auto layer = engine->preview_layer();
    std::vector<plat::capture::MetadataObject> transformed;
    for (const auto& object : objects) {
      if (auto in_layer = layer->transformed_metadata_object(object))
        transformed.push_back(std::move(*in_layer));
    }
    if (auto delegate = engine->metadata_objects_delegate().lock())
      delegate->metadata_output_objects(*engine, transformed);
  }

 private:
  const std::weak_ptr<CaptureEngine> engine_;
};

std::shared_ptr<plat::capture::MetadataObjectsDelegate> CaptureEngine::metadata_objects_receiver() {
  std::lock_guard lock(mutex_);
  if (!metadata_objects_receiver_)
    metadata_objects_receiver_ = std::make_shared<MetadataObjectsReceiver>(weak_from_this());
  return metadata_objects_receiver_;
}

}  // namespace molk_zuzo
