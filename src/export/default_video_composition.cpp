/*
 * Builds the default composition that fits an asset's first video track into the output size,
 * upright, centred and with its aspect kept, and checks that size. Helpers read the side lengths
 * and the frame rate from the output configuration dictionary. A missing or unusable rate falls
 * back to 30 frames per second. output_size rejects sides outside 1 to 16384, and
 * default_video_composition relies on that when it dereferences the result unchecked.
 */
#include "export/default_video_composition.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <plat/av/settings_keys.h>
#include <plat/geo/rect.h>

namespace molk_zuzo {
namespace {

// The largest output side the writer encodes.
constexpr double max_output_side = 16'384;
// Used both when the configuration has no numeric rate and when a rate truncates to no positive
// whole number.
constexpr float fallback_frame_rate = 30;

std::optional<int> output_side(const plat::base::Dict& configuration, std::string_view key) {
  const auto value = plat::base::lookup(configuration, key);
  if (!value || !value->is_number()) return std::nullopt;
  const double side = *value->as_double();
  // NaN and infinities fail isfinite. The check happens before truncation, so 0.5 is rejected
  // while 1920.7 is accepted and becomes 1920.
  if (!std::isfinite(side) || side < 1 || side > max_output_side) return std::nullopt;
  return static_cast<int>(side);
}

float configured_frame_rate(const plat::base::Dict& configuration) {
  const auto compression = plat::base::lookup(configuration, plat::av::key::compression);
  const auto properties = compression ? compression->as_dict() : std::nullopt;
  const auto rate =
      properties ? plat::base::lookup(*properties, plat::av::key::average_non_droppable_frame_rate)
                 : std::nullopt;
  // A non-numeric rate falls back to 30 just as a missing one does. A numeric but unusable rate
  // such as 0 is passed on and replaced in frame_duration.
  if (!rate || !rate->is_number()) return fallback_frame_rate;
  return static_cast<float>(*rate->as_double());
}

// One over the rate truncated to a whole number.
plat::media::Time frame_duration(float rate) {
  // For example, 29.97 truncates to 29 and gives 1/29 s, while 0.5, NaN or 3e9 give 1/30 s.
  const bool whole = std::isfinite(rate) && rate >= 1 &&
                     rate < static_cast<float>(std::numeric_limits<int32_t>::max());
  return plat::media::Time::make(
      1, whole ? static_cast<int32_t>(rate) : static_cast<int32_t>(fallback_frame_rate));
}

}  // namespace

std::optional<OutputSize> output_size(const plat::base::Dict& video_output_configuration) {
  const auto width = output_side(video_output_configuration, plat::av::key::width);
  const auto height = output_side(video_output_configuration, plat::av::key::height);
  if (!width || !height) return std::nullopt;
  return OutputSize{*width, *height};
}

plat::av::VideoComposition default_video_composition(
    const plat::av::Track* track, plat::media::Time duration,
    const std::optional<plat::base::Dict>& video_output_configuration) {
  plat::av::VideoComposition composition;
  if (!track) return composition;
  composition.frame_duration =
      frame_duration(video_output_configuration ? configured_frame_rate(*video_output_configuration)
                                                : track->nominal_frame_rate());
  if (!video_output_configuration) return composition;

  // Dereferenced unchecked, so a given configuration must have a valid output size.
  const OutputSize target = *output_size(*video_output_configuration);
  const plat::geo::Size natural = track->natural_size();
  plat::geo::Transform upright = track->preferred_transform();
  const plat::geo::Rect box =
      plat::geo::Rect(0, 0, natural.width, natural.height).applying(upright);
  // Rotating about the origin can move the picture into negative coordinates. Subtracting the
  // rotated bounding box's minimum corner moves it back so it starts at (0, 0).
  upright.tx -= box.min_x();
  upright.ty -= box.min_y();
  // The rotation angle in degrees, taken from the transform's first column. Only ±90 count as a
  // quarter turn, so 0 and 180 keep the natural size.
  const double angle = std::atan2(upright.b, upright.a) * 180 / std::numbers::pi;
  const bool quarter_turn = angle == 90 || angle == -90;
  const plat::geo::Size render =
      quarter_turn ? plat::geo::Size{natural.height, natural.width} : natural;
  composition.render_size = render;

  // Example: a 1080x1920 render into a 1920x1080 output gives x_ratio 1.778, y_ratio 0.5625 and
  // ratio 0.5625. The picture is then 607.5 wide, so tx = (1920 − 607.5) × 0.5 / 1.778 ≈ 369.1,
  // and ty = 0.
  const double x_ratio = target.width / render.width;
  const double y_ratio = target.height / render.height;
  const double ratio = std::min(x_ratio, y_ratio);
  const double tx = (target.width - render.width * ratio) * 0.5 / x_ratio;
  const double ty = (target.height - render.height * ratio) * 0.5 / y_ratio;
  // The writer scales the render size to the output size. Dividing by the per-axis ratios undoes
  // that stretch, so the net effect is a uniform scale by ratio with centred margins.
  const plat::geo::Transform fit = plat::geo::Transform::scale(ratio / x_ratio, ratio / y_ratio)
                                       .then(plat::geo::Transform::translation(tx, ty));

  plat::av::LayerInstruction layer = plat::av::LayerInstruction::for_track(*track);
  layer.set_transform(upright.then(fit), plat::media::Time::zero());
  // One instruction from zero lasting `duration`, with the layer transform set at time zero and
  // held throughout.
  composition.instructions = {{{plat::media::Time::zero(), duration}, {layer}}};
  return composition;
}

}  // namespace molk_zuzo
