/*
 * Keeps each detector with a busy flag, both guarded by one mutex. try_begin hands out the
 * detector only while no frame is awaited and sets the flag; the answered calls clear it, and so
 * does replacing the detector. Reads return shared copies, so a detector outlives its replacement
 * while a frame still uses it.
 */
#include "controller/detector_slots.h"

#include <utility>

#include "controller/face_detection.h"
#include "controller/object_detection.h"

namespace molk_zuzo {

template <class Detector>
std::shared_ptr<Detector> DetectorSlots::current(const Slot<Detector>& slot) const {
  std::lock_guard lock(mutex_);
  return slot.detector;
}

template <class Detector>
void DetectorSlots::replace(Slot<Detector>& slot, std::shared_ptr<Detector> detector) {
  std::unique_lock lock(mutex_);
  // Holding the old detector in a local lets the unlock below drop its last reference outside the
  // mutex, so its destructor never runs with the lock held.
  auto replaced = std::exchange(slot.detector, std::move(detector));
  slot.frame_awaited = false;
  lock.unlock();  // the replaced detector is released outside the lock
}

template <class Detector>
std::shared_ptr<Detector> DetectorSlots::try_begin(Slot<Detector>& slot) {
  std::lock_guard lock(mutex_);
  // A missing detector, or one still awaiting an answer, yields null, and the frame is skipped
  // instead of queued.
  if (!slot.detector || slot.frame_awaited) return nullptr;
  slot.frame_awaited = true;
  return slot.detector;
}

void DetectorSlots::answered(bool& frame_awaited) {
  std::lock_guard lock(mutex_);
  frame_awaited = false;
}

std::shared_ptr<FaceDetection> DetectorSlots::face_detection() const { return current(face_); }

void DetectorSlots::set_face_detection(std::shared_ptr<FaceDetection> detection) {
  replace(face_, std::move(detection));
}

std::shared_ptr<ObjectDetection> DetectorSlots::object_detection() const { return current(card_); }

void DetectorSlots::set_object_detection(std::shared_ptr<ObjectDetection> detection) {
  replace(card_, std::move(detection));
}

std::shared_ptr<FaceDetection> DetectorSlots::try_begin_face_frame() { return try_begin(face_); }

void DetectorSlots::face_frame_answered() { answered(face_.frame_awaited); }

std::shared_ptr<ObjectDetection> DetectorSlots::try_begin_card_frame() { return try_begin(card_); }

void DetectorSlots::card_frame_answered() { answered(card_.frame_awaited); }

}  // namespace molk_zuzo
