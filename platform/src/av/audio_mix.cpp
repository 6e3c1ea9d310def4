/*
 * Looks up a track's mix volume: its first matching entry clamped to [0, 1], with NaN or no entry
 * meaning full volume.
 */
#include <plat/av/audio_mix.h>

#include <algorithm>
#include <cmath>

namespace plat::av {

float AudioMix::volume_of(int track_id) const {
  for (const AudioMixInputParameters& parameters : input_parameters) {
    if (parameters.track_id != track_id) continue;
    if (std::isnan(parameters.volume)) return 1;
    return std::clamp(parameters.volume, 0.0f, 1.0f);
  }
  return 1;
}

}  // namespace plat::av
