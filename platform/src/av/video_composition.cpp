/*
 * Builds layer instructions and looks up the transform a composition applies to one track at a
 * given time.
 */
#include <plat/av/video_composition.h>

#include <plat/av/asset.h>

namespace plat::av {

LayerInstruction LayerInstruction::for_track(const Track& track) {
  return {track.track_id(), geo::Transform::identity()};
}

// The time is ignored, so a layer keeps one transform at all times.
void LayerInstruction::set_transform(const geo::Transform& t, const media::Time&) {
  transform = t;
}

geo::Transform VideoComposition::transform_at(const media::Time& time, int track_id) const {
  const CompositionInstruction* chosen = nullptr;
  // Takes the first instruction whose range contains the time. When none contains it, the last
  // instruction is used. With no instructions, or with no layer for the track, the result is the
  // identity.
  for (const CompositionInstruction& instruction : instructions) {
    chosen = &instruction;
    if (instruction.time_range.contains(time)) break;
  }
  if (!chosen) return geo::Transform::identity();
  for (const LayerInstruction& layer : chosen->layer_instructions) {
    if (layer.track_id == track_id) return layer.transform;
  }
  return geo::Transform::identity();
}

}  // namespace plat::av
