/*
 * Holds an output's connections under a lock and looks one up by media type.
 */
#include <plat/capture/output.h>

namespace plat::capture {

std::vector<std::shared_ptr<Connection>> Output::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::shared_ptr<Connection> Output::connection(media::MediaType media) const {
  // Iterates a copy taken under the lock and returns the first connection with the type, else
  // null.
  for (auto& connection : connections())
    if (connection->has_media_type(media)) return connection;
  return nullptr;
}

void Output::set_connections(std::vector<std::shared_ptr<Connection>> connections) {
  std::lock_guard lock(mutex_);
  connections_ = std::move(connections);
}

}  // namespace plat::capture
