/*
 * Builds device descriptions for a camera or a microphone around a source factory, naming each
 * device after its unique id.
 */
#include <plat/capture/device_spec.h>

namespace plat::capture {

DeviceSpec DeviceSpec::camera(std::string unique_id, Position position, VideoSourceFactory source,
                              DeviceType type) {
  DeviceSpec spec;
  // The name is copied from unique_id before the move below empties it.
  spec.name = unique_id;
  spec.unique_id = std::move(unique_id);
  spec.type = std::move(type);
  spec.position = position;
  spec.media = media::MediaType::video;
  // Every camera offers these three sizes, each at 1 to 30 frames per second as Format::sized
  // sets.
  spec.formats = {Format::sized(640, 480), Format::sized(1280, 720), Format::sized(1920, 1080)};
  spec.video_source = std::move(source);
  return spec;
}

DeviceSpec DeviceSpec::microphone(std::string unique_id, AudioSourceFactory source) {
  DeviceSpec spec;
  spec.name = unique_id;
  spec.unique_id = std::move(unique_id);
  spec.type = DeviceType::built_in_microphone();
  spec.position = Position::unspecified;
  spec.media = media::MediaType::audio;
  // Microphones have their first three capability members value-initialised and every flag false.
  spec.capabilities = Capabilities{{}, {}, {}, false, false, false, false, false, false, false,
                                   false};
  spec.audio_source = std::move(source);
  return spec;
}

}  // namespace plat::capture
