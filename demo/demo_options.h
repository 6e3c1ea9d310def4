#pragma once
// The demo's command line: the mode, the camera it plays and where its files go. A plain value.
//
//   molk_demo [face|card|photo] [--video FILE | --camera /dev/videoN [--mount upright|as-is] |
//             --image FILE] [--seconds N] [--output DIR] [--snapshots DIR]
//             [--deny camera|microphone]

#include <optional>
#include <string>
#include <vector>

#include <plat/base/error.h>

namespace molk_demo {

enum class Mode { face, card, photo };

// How a webcam's sensor is mounted: turned as a phone held upright (the default), or already
// delivering upright pictures.
enum class Mount { upright, as_is };

enum class DeniedAccess { none, camera, microphone };

struct DemoOptions {
  Mode mode = Mode::face;
  // At most one of the three camera choices; none means the mode's default scene.
  std::optional<std::string> video_file;
  std::optional<std::string> camera_device;
  std::optional<std::string> image_file;
  Mount mount = Mount::upright;
  // Length of the face recording.
  int seconds = 4;
  std::string output_directory = "molk_demo_output";
  std::optional<std::string> snapshot_directory;
  DeniedAccess deny = DeniedAccess::none;
  bool help = false;
};

// The default face video: a clip that comes with OpenCV's documentation.
inline constexpr const char* default_face_video =
    "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

// The usage text, one option a line.
std::string usage();
// The options of `arguments` (without the program name); an error naming the first bad one.
plat::base::Result<DemoOptions> parse_options(const std::vector<std::string>& arguments);

}  // namespace molk_demo
