#pragma once
// DetectorSlots: the controller's face adapter and card detector, replaced on the main queue when
// a capture session starts and read by the frame hook on a background queue. Each read takes a
// shared copy under a small mutex, so a detector replaced meanwhile lives on until the frame that
// holds it is done.
//
// Each slot also keeps its detector from being handed more than one frame at a time: the hook
// submits a frame only while no earlier one awaits its answer (`try_begin_face_frame`,
// `try_begin_card_frame`), and the detector's report on the main queue ends the wait
// (`face_frame_answered`, `card_frame_answered`), as does the frame hook at once for a frame the
// detector did not take or judge (it gets no report). A frame arriving meanwhile is skipped, so
// when the detector or the main queue cannot keep up the newest frame goes next and neither
// frames nor their images queue up. Replacing a detector starts with no frame awaited.
//
// A replaced face adapter's late answer cannot end the new adapter's wait: its answers hold it
// weakly, so once the frame hook (one frame at a time) has let go of it, they find it gone and
// report nothing. A replaced card detector's answer holds its detector and still reports: it
// may end the new detector's wait early, letting one more answer be on its way, once.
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

  // The detector when it holds no frame awaiting an answer (it then holds this one); none when
  // there is no detector or it is busy.
  std::shared_ptr<FaceDetection> try_begin_face_frame();
  void face_frame_answered();
  std::shared_ptr<ObjectDetection> try_begin_card_frame();
  void card_frame_answered();

 private:
  template <class Detector>
  struct Slot {
    std::shared_ptr<Detector> detector;
    bool frame_awaited = false;
  };

  template <class Detector>
  std::shared_ptr<Detector> current(const Slot<Detector>& slot) const;
  template <class Detector>
  void replace(Slot<Detector>& slot, std::shared_ptr<Detector> detector);
  template <class Detector>
  std::shared_ptr<Detector> try_begin(Slot<Detector>& slot);
  void answered(bool& frame_awaited);

  mutable std::mutex mutex_;
  Slot<FaceDetection> face_;
  Slot<ObjectDetection> card_;
};

}  // namespace molk_zuzo
