#pragma once
// How an audio mix output mixes the asset's audio tracks: a volume per track. A plain value.

#include <vector>

namespace plat::av {

struct AudioMixInputParameters {
  int track_id = 0;
  // 0 (silent) to 1 (as recorded); values outside are clamped, not-a-number counts as 1.
  float volume = 1;
};

struct AudioMix {
  std::vector<AudioMixInputParameters> input_parameters;

  // The volume of the first parameters naming the track, clamped; 1 when none names it.
  float volume_of(int track_id) const;
};

}  // namespace plat::av
