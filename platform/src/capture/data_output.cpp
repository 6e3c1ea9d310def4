/*
 * Keeps a data output's delegate and its queue together under one mutex, and hands each captured
 * buffer to that delegate asynchronously on the queue through the delivery gate. Video outputs add
 * a late-frame flag and a pool size.
 */
#include <plat/capture/data_output.h>

#include <algorithm>

#include "capture/delivery_gate.h"

namespace plat::capture {

void DataOutput::set_delegate(std::weak_ptr<SampleBufferDelegate> delegate,
                              dispatch::QueueRef queue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(queue);
}

std::weak_ptr<SampleBufferDelegate> DataOutput::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

dispatch::QueueRef DataOutput::delegate_queue() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

bool DataOutput::deliver(media::SampleBufferRef sample_buffer,
                         std::shared_ptr<Connection> connection,
                         std::shared_ptr<detail::DeliveryGate> gate) {
  const dispatch::QueueRef queue = delegate_queue();
  // With no delegate queue set nothing is queued, and the caller is told false.
  if (!queue) return false;
  auto self = std::static_pointer_cast<DataOutput>(shared_from_this());
  queue->async([self, sample_buffer = std::move(sample_buffer),
                connection = std::move(connection), gate = std::move(gate)] {
    // These checks run on the delegate queue at delivery time, so a generation that has moved on,
    // a connection disabled or a delegate released after queuing still stops this buffer.
    gate->pass(sample_buffer->capture_generation(), [&] {
      if (!connection->is_enabled()) return;
      if (auto delegate = self->delegate().lock())
        delegate->did_output(*self, sample_buffer, *connection);
    });
  });
  return true;
}

bool VideoDataOutput::always_discards_late_video_frames() const {
  std::lock_guard lock(settings_mutex_);
  return discards_late_frames_;
}

void VideoDataOutput::set_always_discards_late_video_frames(bool discard) {
  std::lock_guard lock(settings_mutex_);
  discards_late_frames_ = discard;
}

int VideoDataOutput::pool_size() const {
  std::lock_guard lock(settings_mutex_);
  return pool_size_;
}

void VideoDataOutput::set_pool_size(int buffers) {
  std::lock_guard lock(settings_mutex_);
  // Requests below one become one, so a pool always has at least one buffer.
  pool_size_ = std::max(1, buffers);
}

}  // namespace plat::capture
