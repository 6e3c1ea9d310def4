#pragma once
// How an export draws its pictures: a render size, a frame duration and instructions that, over
// time ranges, give each video track a transform from its pixels into the render canvas. Outside
// the transformed picture the canvas is black. Plain values.

#include <vector>

#include <plat/geo/point.h>
#include <plat/geo/transform.h>
#include <plat/media/time.h>

namespace plat::av {

class Track;

struct LayerInstruction {
  int track_id = 0;
  // Set at time zero; holds for the whole instruction.
  geo::Transform transform;

  static LayerInstruction for_track(const Track& track);
  void set_transform(const geo::Transform& t, const media::Time& at);
};

struct CompositionInstruction {
  media::TimeRange time_range;
  std::vector<LayerInstruction> layer_instructions;
};

struct VideoComposition {
  geo::Size render_size;
  media::Time frame_duration = media::Time::make(1, 30);
  std::vector<CompositionInstruction> instructions;

  // The transform of `track_id` at `time`: that of the instruction covering the time (the last
  // instruction after the end), identity when no layer instruction names the track.
  geo::Transform transform_at(const media::Time& time, int track_id) const;
};

}  // namespace plat::av
