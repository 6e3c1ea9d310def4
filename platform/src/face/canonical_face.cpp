#include <plat/face/canonical_face.h>

#include <cmath>
#include <fstream>

#include "face/face_geometry.pb.h"
#include "face/tflite_model.h"

namespace plat::face {

namespace {

constexpr size_t point_count = 468;
constexpr size_t values_per_vertex = 5;  // x, y, z, u, v

// The Frankfurt plane of the mesh, the line from the ear to the lowest point under the eye on
// either side: the face contour at the ears and the point under the middle of each eye where the
// lower lid meets the cheek.
constexpr int ears[] = {234, 454};
constexpr int under_eyes[] = {230, 450};

cv::Point3f mean_of(const std::vector<cv::Point3f>& points, const int (&indices)[2]) {
  return (points[indices[0]] + points[indices[1]]) * 0.5f;
}

// The mesh's own axes are not those of a head held level: in them its Frankfurt plane rises
// towards the front by about 7 degrees, so a face looking into a camera would be fitted as
// turned down by as much. Turns the points about x so that the plane is level, which is how a
// person holds the head when looking straight ahead; the face then looks along +z.
void level(std::vector<cv::Point3f>& points) {
  const cv::Point3f ahead = mean_of(points, under_eyes) - mean_of(points, ears);
  const double tilt = std::atan2(ahead.y, ahead.z);
  const double c = std::cos(tilt), s = std::sin(tilt);
  for (cv::Point3f& p : points)
    p = cv::Point3f(p.x, float(c * p.y - s * p.z), float(s * p.y + c * p.z));
}

}  // namespace

base::Result<CanonicalFace> CanonicalFace::load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return face_error(base::code::not_found, "the face geometry " + path + " is missing");
  geometry::Metadata metadata;
  if (!metadata.ParseFromIstream(&file))
    return face_error(base::code::invalid_argument, "cannot read the face geometry " + path);

  const geometry::Mesh& mesh = metadata.canonical_mesh();
  const auto& values = mesh.vertex_buffer();
  const std::string unexpected = "unexpected contents in the face geometry " + path;
  if (mesh.vertex_type() != geometry::Mesh::POSITION_AND_TEXTURE ||
      size_t(values.size()) != point_count * values_per_vertex)
    return face_error(base::code::unsupported, unexpected);

  CanonicalFace face;
  face.points.reserve(point_count);
  for (size_t i = 0; i < point_count; ++i) {
    const float* v = values.data() + i * values_per_vertex;
    face.points.emplace_back(v[0], v[1], v[2]);
  }
  level(face.points);
  for (const geometry::WeightedLandmark& w : metadata.procrustes_landmark_basis()) {
    if (w.landmark_id() >= point_count || !(w.weight() > 0)) continue;
    face.weights.push_back({int(w.landmark_id()), double(w.weight())});
  }
  if (face.weights.size() < 3) return face_error(base::code::unsupported, unexpected);
  return face;
}

}  // namespace plat::face
