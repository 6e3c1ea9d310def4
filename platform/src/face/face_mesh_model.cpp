/*
 * Runs the landmark model on a 192-pixel upright crop of a face region and maps the 468 output
 * points back into picture pixels. measure builds the crop with crop_of, keeping the
 * picture-to-crop map, and feeds RGB values scaled to 0..1. It then inverts that map for x and y,
 * and divides z by the same scale so depth stays in picture pixels.
 */
#include "face/face_mesh_model.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace plat::face {

namespace {
constexpr int mesh_input_side = 192;
}

base::Result<std::unique_ptr<FaceMeshModel>> FaceMeshModel::load(const std::string& path) {
  auto runner = TfLiteModelRunner::load(path, {1, mesh_input_side, mesh_input_side, 3},
                                        {point_count * 3, 1});
  if (!runner) return runner.error();
  return std::unique_ptr<FaceMeshModel>(new FaceMeshModel(std::move(*runner)));
}

FaceMeshModel::FaceMeshModel(std::unique_ptr<TfLiteModelRunner> runner)
    : runner_(std::move(runner)) {}

base::Result<FaceMesh> FaceMeshModel::measure(const cv::Mat& bgr, const FaceRegion& region) {
  cv::Matx23d to_crop;
  cv::Mat crop = crop_of(bgr, region, mesh_input_side, &to_crop);
  // Crop pixels per picture pixel. For example, a region side of 96 gives 2, so z is halved.
  const double scale = mesh_input_side / double(region.side);
  cv::cvtColor(crop, crop, cv::COLOR_BGR2RGB);
  cv::Mat input(mesh_input_side, mesh_input_side, CV_32FC3, runner_->input());
  crop.convertTo(input, CV_32FC3, 1.0 / 255.0);

  if (auto ran = runner_->run(); !ran) return ran.error();
  const float* values = runner_->output(0);

  cv::Mat to_picture;
  // Points come out in crop pixels, and the inverse affine map carries them back into the picture,
  // undoing the turn.
  cv::invertAffineTransform(to_crop, to_picture);
  const cv::Matx23d m = to_picture;
  FaceMesh mesh;
  // The second output is a raw value that the sigmoid turns into a 0..1 presence.
  mesh.presence = 1.0f / (1.0f + std::exp(-runner_->output(1)[0]));
  mesh.points.reserve(point_count);
  for (int i = 0; i < point_count; ++i) {
    const double x = values[3 * i], y = values[3 * i + 1], z = values[3 * i + 2];
    mesh.points.emplace_back(float(m(0, 0) * x + m(0, 1) * y + m(0, 2)),
                             float(m(1, 0) * x + m(1, 1) * y + m(1, 2)), float(z / scale));
  }
  return mesh;
}

}  // namespace plat::face
