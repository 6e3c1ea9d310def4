#include <plat/face/canonical_face.h>

#include <fstream>

#include "face/face_geometry.pb.h"
#include "face/tflite_model.h"

namespace plat::face {

namespace {

constexpr size_t point_count = 468;
constexpr size_t values_per_vertex = 5;  // x, y, z, u, v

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
  for (const geometry::WeightedLandmark& w : metadata.procrustes_landmark_basis()) {
    if (w.landmark_id() >= point_count || !(w.weight() > 0)) continue;
    face.weights.push_back({int(w.landmark_id()), double(w.weight())});
  }
  if (face.weights.size() < 3) return face_error(base::code::unsupported, unexpected);
  return face;
}

}  // namespace plat::face
