/*
 * Runs the short-range face detector over a picture and turns its raw per-anchor output into face
 * boxes and six key points in picture pixels. detect first runs one letterboxed pass over the
 * whole picture through detect_in. Only if no box from that pass is at least min_width wide does
 * it add passes over the overlapping squares that square_regions lays along the longer side, and
 * there it drops boxes cut by a square's inner edge. Each pass goes through run, which counts it
 * and fills the runner's input. The candidates from all passes are merged by weighted_suppression,
 * so finds of one face from different passes become one.
 */
#include "face/face_detection_model.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace plat::face {

namespace {

constexpr int input_side = FaceDetectionModel::input_side;
// Must equal the count short_range_anchors builds: 16 x 16 cells x 2 at stride 8 plus 8 x 8 cells
// x 6 at stride 16, so 512 + 384 = 896.
constexpr int anchor_count = 896;
// Per anchor, detect_in reads the box centre offset and size (4 values), then six key points as x,
// y pairs (12 values), all in input pixels.
constexpr int values_per_anchor = 16;
// Compared after the sigmoid, so 0.5 keeps exactly the anchors whose raw score is at least 0.
constexpr float min_score = 0.5f;
constexpr float suppression_iou = 0.3f;

// The clamp keeps exp finite for extreme inputs, so the result always stays within 0..1.
float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-std::clamp(x, -100.0f, 100.0f))); }

float iou(const cv::Rect2f& a, const cv::Rect2f& b) {
  const float inter = (a & b).area();
  const float uni = a.area() + b.area() - inter;
  // Two empty boxes give 0 instead of a division by zero.
  return uni > 0 ? inter / uni : 0.0f;
}

// The smallest face the whole-picture pass finds, as a share of the picture's longer side.
constexpr double smallest_whole_picture_face = 0.11;
// A face found in a square region within this share of the region's side from an edge inside
// the picture is cut by that edge; another pass sees it whole.
constexpr float cut_margin = 0.02f;

// Where a region of the picture lands in the square model input: scaled to fit, centred, the
// rest black.
struct Letterbox {
  cv::Rect region;
  cv::Rect placed;
  double scale_x = 1, scale_y = 1;  // picture pixels per input pixel

  explicit Letterbox(const cv::Rect& r) : region(r) {
    // Example: a 640x480 region gives fit 0.2, placed {0, 16, 128, 96} and both scales 5.
    const double fit = double(input_side) / std::max(r.width, r.height);
    const int w = std::max(1, int(std::lround(r.width * fit)));
    const int h = std::max(1, int(std::lround(r.height * fit)));
    placed = {(input_side - w) / 2, (input_side - h) / 2, w, h};
    scale_x = double(r.width) / w;
    scale_y = double(r.height) / h;
  }
  // Takes u, v in 0..1 units of the input. In the 640x480 example, (0.5, 0.5) becomes input pixel
  // (64, 64), then (64, 48) inside the placed area, then region.x + 320, region.y + 240, the
  // region's centre.
  cv::Point2f to_picture(float u, float v) const {
    return {float(region.x + (u * input_side - placed.x) * scale_x),
            float(region.y + (v * input_side - placed.y) * scale_y)};
  }
};

// True when the box reaches within the margin of an edge of `region` that lies inside the
// picture.
bool cut_by_region(const cv::Rect2f& box, const cv::Rect& region, cv::Size picture) {
  const float margin = cut_margin * region.width;
  // An edge at 0 or at the picture's size is the picture border itself, so a face touching it is
  // not counted as cut.
  return (region.x > 0 && box.x < region.x + margin) ||
         (region.y > 0 && box.y < region.y + margin) ||
         (region.br().x < picture.width && box.br().x > region.br().x - margin) ||
         (region.br().y < picture.height && box.br().y > region.br().y - margin);
}

}  // namespace

// Anchor i pairs with output row i in detect_in. So this order fixes what each row means: the
// stride 8 group first, then rows and columns, with the copies of one cell next to each other.
std::vector<cv::Point2f> short_range_anchors() {
  struct Group { int stride; int per_cell; };
  const Group groups[] = {{8, 2}, {16, 6}};
  std::vector<cv::Point2f> anchors;
  anchors.reserve(anchor_count);
  for (const Group& g : groups) {
    const int cells = input_side / g.stride;
    for (int y = 0; y < cells; ++y)
      for (int x = 0; x < cells; ++x)
        for (int k = 0; k < g.per_cell; ++k)
          anchors.emplace_back((x + 0.5f) / cells, (y + 0.5f) / cells);
  }
  return anchors;
}

std::vector<FaceCandidate> weighted_suppression(std::vector<FaceCandidate> candidates,
                                                float min_iou) {
  // Highest score first. The sort is stable, so on equal scores the whole-picture candidates,
  // which detect adds first, stay ahead.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const FaceCandidate& a, const FaceCandidate& b) { return a.score > b.score; });
  std::vector<FaceCandidate> kept;
  std::vector<bool> used(candidates.size(), false);
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (used[i]) continue;
    const FaceCandidate& top = candidates[i];
    double total = 0, x = 0, y = 0, w = 0, h = 0;
    std::array<cv::Point2d, 6> points{};
    // j starts at i, so the top candidate counts in its own weighted mean.
    for (size_t j = i; j < candidates.size(); ++j) {
      if (used[j] || iou(top.box, candidates[j].box) <= min_iou) continue;
      used[j] = true;
      const FaceCandidate& c = candidates[j];
      total += c.score;
      x += c.score * c.box.x;
      y += c.score * c.box.y;
      w += c.score * c.box.width;
      h += c.score * c.box.height;
      for (size_t k = 0; k < points.size(); ++k)
        points[k] += c.score * cv::Point2d(c.keypoints[k]);
    }
    // The merged face keeps the top candidate's score, not the sum.
    FaceCandidate merged = top;
    merged.box = cv::Rect2f(float(x / total), float(y / total), float(w / total), float(h / total));
    for (size_t k = 0; k < points.size(); ++k) merged.keypoints[k] = cv::Point2f(points[k] / total);
    kept.push_back(merged);
  }
  return kept;
}

base::Result<std::unique_ptr<FaceDetectionModel>> FaceDetectionModel::load(
    const std::string& path) {
  // Two outputs: 896 x 16 regressor values and 896 raw scores.
  auto runner = TfLiteModelRunner::load(path, {1, input_side, input_side, 3},
                                        {anchor_count * values_per_anchor, anchor_count});
  if (!runner) return runner.error();
  return std::unique_ptr<FaceDetectionModel>(new FaceDetectionModel(std::move(*runner)));
}

FaceDetectionModel::FaceDetectionModel(std::unique_ptr<TfLiteModelRunner> runner)
    : runner_(std::move(runner)), anchors_(short_range_anchors()) {}

std::vector<cv::Rect> square_regions(cv::Size picture) {
  const int side = std::min(picture.width, picture.height);
  const int length = std::max(picture.width, picture.height);
  // n squares overlap by (n * side - length) / (n - 1); that must hold the largest face the
  // whole-picture pass misses, so n >= (length - needed) / (side - needed).
  const double needed = smallest_whole_picture_face * length;
  // Example: 1280x720 gives needed 140.8. A square picture gets no squares, and neither does one
  // whose shorter side is at most 11% of the longer.
  if (side == length || side <= needed) return {};
  // In the 1280x720 example this is ceil(1139.2 / 579.2) = 2, and the overlap of 160 holds a
  // 140.8-pixel face.
  const double n_needed = std::ceil((length - needed) / (side - needed));
  if (n_needed > max_square_passes) return {};
  // At least two, so the squares reach both ends and n - 1 is never zero.
  const int n = std::max(2, int(n_needed));
  std::vector<cv::Rect> regions;
  for (int i = 0; i < n; ++i) {
    // The offsets are spaced evenly from 0 to length - side; in the example they are 0 and 560.
    const int offset = int(std::lround(double(length - side) * i / (n - 1)));
    regions.push_back(picture.width > picture.height ? cv::Rect(offset, 0, side, side)
                                                     : cv::Rect(0, offset, side, side));
  }
  return regions;
}

base::Result<std::vector<FaceCandidate>> FaceDetectionModel::detect(const cv::Mat& bgr,
                                                                   double min_width) {
  std::vector<FaceCandidate> found;
  // whole is true here, so boxes touching the picture's edges are kept.
  if (auto ran = detect_in(bgr, cv::Rect(0, 0, bgr.cols, bgr.rows), true, found); !ran)
    return ran.error();
  const bool whole_found_one = std::any_of(found.begin(), found.end(), [&](const FaceCandidate& c) {
    return c.box.width >= min_width;
  });
  // Skipped whenever the whole pass found a face wide enough, which keeps most frames to one pass.
  if (!whole_found_one) {
    for (const cv::Rect& region : square_regions(bgr.size()))
      if (auto ran = detect_in(bgr, region, false, found); !ran) return ran.error();
  }
  return weighted_suppression(std::move(found), suppression_iou);
}

base::Status FaceDetectionModel::run(const cv::Mat& square) {
  // Counted before running, so failed passes count too.
  ++passes_;
  cv::Mat rgb;
  cv::cvtColor(square, rgb, cv::COLOR_BGR2RGB);
  // Wraps the runner's input tensor without copying, so convertTo writes the model input in place.
  cv::Mat input(input_side, input_side, CV_32FC3, runner_->input());
  // Maps bytes 0..255 to -1..1: 0 becomes -1, 255 becomes 1.
  rgb.convertTo(input, CV_32FC3, 2.0 / 255.0, -1.0);
  return runner_->run();
}

// The picture must already be input_side square, since no letterboxing is done here.
base::Result<float> FaceDetectionModel::best_score(const cv::Mat& square) {
  if (auto ran = run(square); !ran) return ran.error();
  const float* scores = runner_->output(1);
  // The sigmoid is increasing, so taking the largest raw score first gives the largest
  // probability.
  return sigmoid(*std::max_element(scores, scores + anchor_count));
}

base::Result<bool> FaceDetectionModel::detect_in(const cv::Mat& bgr, const cv::Rect& region,
                                                 bool whole, std::vector<FaceCandidate>& found) {
  const Letterbox box(region);
  // Starts black, so the bars around the placed area stay black.
  cv::Mat square(input_side, input_side, CV_8UC3, cv::Scalar::all(0));
  // INTER_AREA averages pixels, which suits the usual downscaling into the input.
  cv::resize(bgr(region), square(box.placed), box.placed.size(), 0, 0, cv::INTER_AREA);
  if (auto ran = run(square); !ran) return ran.error();
  const float* regressors = runner_->output(0);
  const float* scores = runner_->output(1);

  for (int i = 0; i < anchor_count; ++i) {
    const float score = sigmoid(scores[i]);
    if (score < min_score) continue;
    const float* r = regressors + i * values_per_anchor;
    const cv::Point2f a = anchors_[i];
    // Offsets are in input pixels and anchors in 0..1, so dividing by 128 puts them in the same
    // units. For example, r[0] = 12.8 moves the centre 0.1 across.
    const float cx = r[0] / input_side + a.x, cy = r[1] / input_side + a.y;
    const float w = r[2] / input_side, h = r[3] / input_side;
    FaceCandidate c;
    c.score = score;
    c.box = cv::Rect2f(box.to_picture(cx - w / 2, cy - h / 2), box.to_picture(cx + w / 2, cy + h / 2));
    // Checked before the key points, so a cut box costs no more work.
    if (!whole && cut_by_region(c.box, region, bgr.size())) continue;
    for (int k = 0; k < 6; ++k)
      c.keypoints[k] = box.to_picture(r[4 + 2 * k] / input_side + a.x,
                                      r[5 + 2 * k] / input_side + a.y);
    found.push_back(c);
  }
  return true;
}

}  // namespace plat::face
