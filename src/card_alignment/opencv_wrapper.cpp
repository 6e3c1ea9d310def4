/*
 * Fronts the card aligners and two blur tests for platform images. align_id_card maps the type
 * string to a card side. align converts the image to a matrix, aligns it and converts it back,
 * returning the input unchanged on a wrong point count, a failed alignment or an OpenCV exception.
 * Both blur tests return true when the image counts as blurred.
 */
#include <molk_zuzo/card_alignment/opencv_wrapper.h>

#include <opencv2/core.hpp>

#include <plat/gfx/image_context.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/log/log.h>

#include "card_alignment/card_aligner.h"
#include "card_alignment/laplacian_sharpness.h"
#include "card_alignment/spectral_sharpness.h"

namespace molk_zuzo {
namespace {

using card_alignment::CardSide;
using plat::geo::Point;
using plat::gfx::Image;

Image align(const Image& image, const std::vector<Point>& points, CardSide side) {
  // Checked here as well, so a wrong count returns before the image is converted.
  if (!card_alignment::accepts_point_count(side, points.size())) return image;
  try {
    const auto card = card_alignment::align_card(plat::gfx::to_mat(image, false),
                                                 image.size().width, side, points);
    if (!card) return image;
    return plat::gfx::from_mat(*card);
  } catch (const cv::Exception&) {
    return image;
  }
}

}  // namespace

Image OpenCVWrapper::align_id_card(const Image& image, const std::vector<Point>& points,
                                   const std::optional<std::string>& type) {
  // Types match exactly; no type or any other string goes to the front aligner, so
  // align_back_id_card is reached only by a direct call.
  if (type == "cmnd_ms") return align_back_cmnd(image, points);
  if (type == "cccd_ms") return align_back_cccd(image, points);
  if (type == "cccd_chip_ms") return align_back_chip(image, points);
  return align_front_id_card(image, points, type);
}

Image OpenCVWrapper::align_front_id_card(const Image& image, const std::vector<Point>& points,
                                         const std::optional<std::string>&) {
  return align(image, points, CardSide::front);
}

Image OpenCVWrapper::align_back_cmnd(const Image& image, const std::vector<Point>& points) {
  return align(image, points, CardSide::back_cmnd);
}

Image OpenCVWrapper::align_back_cccd(const Image& image, const std::vector<Point>& points) {
  return align(image, points, CardSide::back_cccd);
}

Image OpenCVWrapper::align_back_chip(const Image& image, const std::vector<Point>& points) {
  return align(image, points, CardSide::back_chip);
}

Image OpenCVWrapper::align_back_id_card(const Image& image, const std::vector<Point>& points) {
  return align(image, points, CardSide::back_generic);
}

bool OpenCVWrapper::is_blurred_image_new(const Image& image, double blur) {
  std::optional<double> sharpness;
  try {
    sharpness = card_alignment::spectral_sharpness(plat::gfx::to_mat(image, false));
  } catch (const cv::Exception&) {
    // A matrix the measure cannot take counts as having no usable detail.
    return true;
  }
  if (!sharpness) return true;
  plat::log::system("%f", *sharpness);
  // Sharpness equal to the threshold counts as blurred; the value is logged whenever it was
  // measured.
  return blur >= *sharpness;
}

bool OpenCVWrapper::is_blurred_image(const Image& image, double blur) {
  const auto redrawn =
      image_with_image(image, card_alignment::laplacian_measure_size(image.size()));
  // The Laplacian test runs on the redrawn image; without a drawing canvas the image counts as
  // blurred.
  if (!redrawn) return true;
  return blur >= card_alignment::laplacian_variance(plat::gfx::to_mat(*redrawn, false));
}

std::optional<Image> OpenCVWrapper::image_with_image(const Image& image,
                                                     plat::geo::Size convert_to_size) {
  plat::gfx::ImageContext context(convert_to_size);
  plat::gfx::Canvas* canvas = context.canvas();
  if (canvas == nullptr) return std::nullopt;
  canvas->draw(image, {0, 0, convert_to_size.width, convert_to_size.height});
  return context.image();
}

}  // namespace molk_zuzo
