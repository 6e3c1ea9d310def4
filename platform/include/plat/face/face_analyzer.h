#pragma once
// The face detector's TensorFlow Lite core: finds the faces of an upright picture with the
// short-range face detection model, measures each with the face landmark model and derives head
// angles (fitted to the canonical face) and eye openness from the mesh (mesh_pose.h).
//
// The landmark model sees a square crop around the face, turned upright by the eye line, of a
// fixed scale of the face's mesh: first placed from the detection's box and key points, then
// from each mesh in turn until the crop settles (the model draws a face a little larger in a
// larger crop, so each crop placed by a mesh differs a little from the one before), so the answer
// depends on the face and not on what surrounds it. In a video the crop of each frame comes from
// the previous frame's mesh (`analyze_frame`), which keeps it settled too: a face reads alike
// whether it is followed or found afresh. The detection model runs only when a face is lost, the
// picture's size changes, or every `frames_between_detections` frames to find faces that came
// in; the faces still followed are then kept as followed, and only faces new to the frame pay for
// the upright check and the settling passes.
//
// Not thread-safe: it owns one interpreter per model, each run on one thread, and the faces it
// follows. Make it and call it from one queue at a time.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/base/error.h>
#include <plat/face/mesh_pose.h>
#include <plat/geo/rect.h>

namespace plat::face {

struct FaceCandidate;
struct FaceRegion;

struct MeasuredFace {
  geo::Rect frame;  // bounding box of the mesh, upright picture pixels
  HeadAngles angles;
  double left_eye_aperture = 0;
  double right_eye_aperture = 0;
  std::vector<cv::Point3f> mesh;  // 468 points, upright picture pixels
};

class FaceAnalyzer {
 public:
  static constexpr int frames_between_detections = 30;

  // Loads "face_detection_short_range.tflite", "face_landmark.tflite" and
  // "geometry_pipeline_metadata_landmarks.binarypb" from `model_dir`. Faces narrower than
  // `min_face_size` times the picture's shorter side are skipped.
  static base::Result<std::unique_ptr<FaceAnalyzer>> load(const std::string& model_dir,
                                                          double min_face_size);
  ~FaceAnalyzer();
  FaceAnalyzer(const FaceAnalyzer&) = delete;
  FaceAnalyzer& operator=(const FaceAnalyzer&) = delete;

  // The faces of an upright 8-bit BGR picture, strongest detection first, found afresh. The
  // detection model first sees the whole picture, which finds faces down to about a tenth of its
  // longer side; only when that finds none of at least the minimum size, and the picture is
  // oblong, does it also see squares along the longer side, which find faces down to about a
  // tenth of the shorter side. So beside a face the whole-picture pass finds, smaller faces may
  // go unreported. Pictures too thin to hold a face of the minimum size give no faces.
  // REQUIRES: `upright_bgr` is CV_8UC3 and not empty.
  base::Result<std::vector<MeasuredFace>> analyze(const cv::Mat& upright_bgr);

  // The faces of the next frame of a video: the faces of the previous frame followed from their
  // meshes and, when one was lost, none is followed, the size changed or detection is due, the
  // faces the detection model finds beside them. A followed face is lost when the landmark model
  // no longer sees a face in its crop, when its mesh lies mostly outside the picture, or when it
  // no longer looks like itself in the frame before (a cut to another scene); it is then looked
  // for in the same frame.
  // REQUIRES: as `analyze`.
  base::Result<std::vector<MeasuredFace>> analyze_frame(const cv::Mat& upright_bgr);

  // The next `analyze_frame` finds its faces afresh (the frames no longer follow one another).
  void forget_faces();

  // How many times the detection model has run (each pass over a region counts once).
  int detection_passes() const;

 private:
  struct Models;
  struct Followed;
  struct Sighting;
  FaceAnalyzer(std::unique_ptr<Models> models, double min_face_size);
  // The region of a detected face, turned so that the face in it is upright.
  base::Result<FaceRegion> upright_region(const cv::Mat& upright_bgr, const FaceCandidate& candidate);
  // The region a face settles in when each mesh places the next crop, starting from `region`;
  // none when the landmark model sees no face there.
  base::Result<std::optional<FaceRegion>> settled_region(const cv::Mat& upright_bgr,
                                                         FaceRegion region);
  // Runs the detection model and adds to `faces` those it finds that are not among them yet,
  // each measured from a crop its detection places and then from one its first mesh places.
  // They are followed from now on, beside those already followed.
  base::Result<bool> add_new_faces(const cv::Mat& upright_bgr, std::vector<MeasuredFace>& faces);
  // Adds to `faces` the faces the landmark model sees in the regions, of at least the minimum
  // size, and follows them. `seen`, where not empty, holds where each face was in the frame
  // before, so that the next frame's regions follow its motion.
  base::Result<bool> measure(const cv::Mat& upright_bgr, const std::vector<FaceRegion>& regions,
                             const std::vector<Sighting>& seen, std::vector<MeasuredFace>& faces);

  std::unique_ptr<Models> models_;
  std::unique_ptr<Followed> followed_;
  const double min_face_size_;
};

}  // namespace plat::face
