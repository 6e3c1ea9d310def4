#pragma once
// Frame and audio sources behind capture devices: the interfaces a device's source factory
// makes, and the sources the layer provides.
//
// Cameras: a synthetic camera (OpenCV drawing, the frame index drawn in a corner strip and
// reported with each frame), a movie file played as a camera (the av area's frame reader), and a
// device opened through FFmpeg's device library (`v4l2` for /dev/videoN; `lavfi` opens the same
// path without hardware). Files and webcams take a mount: as the sensor delivers, or as a phone
// held upright would (a quarter turn counter-clockwise, cropped to 16:9), so that the library's
// own quarter turn clockwise shows the scene upright. Every picture is brought to the requested
// size by an aspect-fill scale and a centre crop.
//
// Microphones: a synthetic one (silence or a tone) and a live one through FFmpeg's device
// library (`pulse` or `alsa`; `lavfi` for tests), and a movie file's own audio track (the av
// area's audio decoder), so that one file can stand for both devices of a phone.
//
// Threads: a session opens, reads and closes a source on its capture queue only; a source is
// used by one thread at a time. The factories may be called from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/media/audio_block.h>

namespace plat::capture {

// What a session asks a camera for: pictures of this size at about this rate.
struct FrameRequest {
  int width = 0;
  int height = 0;
  double frames_per_second = 30;
};

// What a camera reports with a picture.
struct SourceFrame {
  // The synthetic camera's running frame index (0, 1, 2, ...).
  std::optional<int64_t> frame_index;
};

class VideoSource {
 public:
  virtual ~VideoSource() = default;
  virtual base::Status open(const FrameRequest& request) = 0;
  // Writes the next picture into `picture` (BGRA, the requested size). An error when the source
  // failed or has nothing more to give.
  virtual base::Result<SourceFrame> read_into(cv::Mat& picture) = 0;
  virtual void close() = 0;
  // A live source skips the frames it could not hand over in time; a recorded one waits.
  virtual bool is_live() const = 0;
  // Whether the source can be opened at all (the device node is a camera, the file is a movie),
  // checked without holding it: made when a device input is created. Nothing to check by default.
  virtual base::Status probe() const { return {}; }
};

// Interleaved 16-bit PCM blocks of this rate and channel count.
struct AudioFormat {
  double sample_rate = 44100;
  int channels = 1;
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual base::Result<AudioFormat> open() = 0;
  // The next block of 16-bit PCM in the opened format; an error when the source failed or ended.
  virtual base::Result<std::shared_ptr<const media::AudioBlock>> read() = 0;
  virtual void close() = 0;
};

using VideoSourceFactory = std::function<std::unique_ptr<VideoSource>()>;
using AudioSourceFactory = std::function<std::unique_ptr<AudioSource>()>;

// How a file or webcam picture relates to the phone the library expects.
enum class Mount {
  as_sensor,       // delivered as is
  portrait_phone,  // turned a quarter counter-clockwise and cropped to 16:9 landscape
};

enum class SyntheticPattern {
  textured,  // fine detail everywhere: a sharp picture
  flat,      // one grey level: no fine detail
};

VideoSourceFactory synthetic_camera(SyntheticPattern pattern = SyntheticPattern::textured);
// `loop`: start again at the end of the file; otherwise the end stops the source.
VideoSourceFactory file_camera(std::string path, Mount mount, bool loop = true);
// A device of FFmpeg's device library: `input_format` "v4l2" with `url` "/dev/video0", or
// "lavfi" with a filter graph such as "testsrc2=size=1280x720:rate=30".
VideoSourceFactory device_camera(std::string input_format, std::string url, Mount mount);

// A sine tone of `tone_hz` (0: silence) at 44 100 Hz, mono, 1024 frames per block.
AudioSourceFactory synthetic_microphone(double tone_hz = 0);
// A movie file's first audio track as 16-bit PCM at the track's own rate and channel count, in
// blocks of 1024 frames. `loop`: start again at the end of the track; otherwise what is left goes
// out as one shorter block and the next read ends the source, as the file camera does.
AudioSourceFactory file_microphone(std::string path, bool loop = true);
// A live microphone of FFmpeg's device library ("pulse" or "alsa" with a device name, which are
// asked for mono 44 100 Hz; "lavfi" with a source such as "sine=frequency=440:sample_rate=44100"),
// in blocks of 1024 frames at the device's rate and channel count. The device must deliver
// 16-bit PCM; any other sample format fails the open.
AudioSourceFactory device_microphone(std::string input_format, std::string url);

}  // namespace plat::capture
