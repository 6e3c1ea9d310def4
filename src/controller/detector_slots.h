#pragma once
// DetectorSlots: the controller's face adapter and card detector, replaced on the main queue when
// a capture session starts and read by the frame hook on a background queue. Each read takes a
// shared copy under a small mutex, so a detector replaced meanwhile lives on until the frame that
// holds it is done.
//
// The face slot also keeps the face adapter from being handed more than one frame at a time:
// the hook submits a frame only while no earlier one awaits its answer (`try_begin_face_frame`),
// and the adapter's report on the main queue ends the wait (`face_frame_answered`), as does the
// frame hook at once for a frame the adapter did not take (it gets no report). A frame
// arriving meanwhile is skipped, so when the detector cannot keep up the newest frame goes next
// and nothing queues up. Replacing the face adapter starts with no frame awaited. A replaced
// adapter's late answer cannot end the new adapter's wait: its answers hold it weakly, so once
// the frame hook (one frame at a time) has let go of it, they find it gone and report nothing.
//
// Threads: every member is thread-safe.

#include <memory>
#include <mutex>

namespace molk_zuzo {

class FaceDetection;
class ObjectDetection;

class DetectorSlots {
 public:
  std::shared_ptr<FaceDetection> face_detection() const;
  void set_face_detection(std::shared_ptr<FaceDetection> detection);
  std::shared_ptr<ObjectDetection> object_detection() const;
  void set_object_detection(std::shared_ptr<ObjectDetection> detection);

  // The face adapter when it holds no frame awaiting an answer (it then holds this one); none
  // when there is no adapter or it is busy.
  std::shared_ptr<FaceDetection> try_begin_face_frame();
  void face_frame_answered();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<FaceDetection> face_detection_;
  std::shared_ptr<ObjectDetection> object_detection_;
  bool face_frame_awaited_ = false;
};

}  // namespace molk_zuzo
