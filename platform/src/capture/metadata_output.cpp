/*
 * Carries detected metadata objects to a delegate: the chosen object types are limited to the
 * available ones, and deliver() filters each batch by them and posts it on the delegate's queue.
 */
#include <plat/capture/metadata_output.h>

#include <algorithm>

namespace plat::capture {

std::vector<std::string> MetadataOutput::available_object_types() const {
  // Without a video connection nothing is available, so set_object_types() then clears the list.
  if (!connection(media::MediaType::video)) return {};
  return {"face", "qr"};
}

std::vector<std::string> MetadataOutput::object_types() const {
  std::lock_guard lock(mutex_);
  return types_;
}

void MetadataOutput::set_object_types(std::vector<std::string> types) {
  const auto available = available_object_types();
  std::erase_if(types, [&](const std::string& type) {
    return std::find(available.begin(), available.end(), type) == available.end();
  });
  std::lock_guard lock(mutex_);
  types_ = std::move(types);
}

void MetadataOutput::set_delegate(std::weak_ptr<MetadataObjectsDelegate> delegate,
                                  dispatch::QueueRef queue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(queue);
}

void MetadataOutput::deliver(std::vector<MetadataObject> objects) {
  const auto connection = this->connection(media::MediaType::video);
  const auto types = object_types();
  std::erase_if(objects, [&](const MetadataObject& object) {
    return std::find(types.begin(), types.end(), object.type) == types.end();
  });
  std::weak_ptr<MetadataObjectsDelegate> delegate;
  dispatch::QueueRef queue;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
    queue = queue_;
  }
  // Nothing is posted without a video connection, a queue, or at least one object of a chosen
  // type.
  if (!connection || !queue || objects.empty()) return;
  auto self = std::static_pointer_cast<MetadataOutput>(shared_from_this());
  // The task keeps the output alive and holds the delegate only weakly; a delegate gone by the
  // time the task runs is skipped.
  queue->async([self, delegate, connection, objects = std::move(objects)] {
    if (auto d = delegate.lock()) d->metadata_output(*self, objects, *connection);
  });
}

}  // namespace plat::capture
