/*
 * Turns the argument list into DemoOptions and builds the usage text. Options that take a value
 * are dispatched through a table of setters. A setter that checks its value records the offending
 * text in a shared slot, which the loop tests right after each call, so the first bad value ends
 * parsing. The first mode word sets the mode; a second mode word, like any unknown word, is an
 * error. After the loop, at most one camera source is allowed.
 */
#include "demo_options.h"

#include <charconv>
#include <functional>
#include <map>

#include "picture_size.h"

namespace molk_demo {

namespace {

plat::base::Error usage_error(const std::string& text) {
  return plat::base::Error("molk_demo", plat::base::code::invalid_argument, text);
}

// Looks up a word in a name table; a word that is absent gives nullopt rather than a default.
template <typename T>
std::optional<T> choice(const std::map<std::string, T>& choices, const std::string& text) {
  auto it = choices.find(text);
  if (it == choices.end()) return std::nullopt;
  return it->second;
}

std::optional<int> positive_number(const std::string& text) {
  int value = 0;
  // from_chars accepts no sign or spaces: "4" parses, "4s" stops before the end and is rejected,
  // "0" and "-3" fail the positive test, and a value too large for int gives an error code.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::string usage() {
  // The division is on integers, so the limit shown is rounded down to whole millions.
  return "usage: molk_demo [face|card|photo] [options]\n"
         "  face (default)       judge a selfie, record it and write it upright as MP4\n"
         "  card                 find an identity card and write the aligned card as PNG\n"
         "  photo                take one selfie photo and write it upright as JPEG\n"
         "  --video FILE         play a video file as the camera\n"
         "  --camera /dev/videoN use a V4L2 camera and the default microphone\n"
         "  --mount upright|as-is  the camera is a phone held upright (default) or already turned\n"
         "  --image FILE         show a still picture to the camera (PNG, JPEG, BMP or PNM,\n"
         "                       at most " + std::to_string(max_picture_pixels / 1'000'000) +
         " million pixels)\n"
         "  --seconds N          face mode: record N seconds (default 4)\n"
         "  --output DIR         where results are written (default molk_demo_output)\n"
         "  --snapshots DIR      write what the screen shows as PNG files, once a second\n"
         "  --deny camera|microphone  answer the access request with a refusal\n"
         "  --help               this text\n";
}

plat::base::Result<DemoOptions> parse_options(const std::vector<std::string>& arguments) {
  DemoOptions options;
  const std::map<std::string, Mode> modes{
      {"face", Mode::face}, {"card", Mode::card}, {"photo", Mode::photo}};
  const std::map<std::string, Mount> mounts{{"upright", Mount::upright}, {"as-is", Mount::as_is}};
  const std::map<std::string, DeniedAccess> denials{{"camera", DeniedAccess::camera},
                                                    {"microphone", DeniedAccess::microphone}};
  // Set by a setter when its value is bad; checked after each setter call.
  std::optional<std::string> bad;
  const std::map<std::string, std::function<void(const std::string&)>> valued{
      {"--video", [&](const std::string& v) { options.video_file = v; }},
      {"--camera", [&](const std::string& v) { options.camera_device = v; }},
      {"--image", [&](const std::string& v) { options.image_file = v; }},
      {"--output", [&](const std::string& v) { options.output_directory = v; }},
      {"--snapshots", [&](const std::string& v) { options.snapshot_directory = v; }},
      {"--mount",
       [&](const std::string& v) {
         if (auto m = choice(mounts, v))
           options.mount = *m;
         else
           bad = "--mount " + v;
       }},
      {"--deny",
       [&](const std::string& v) {
         if (auto d = choice(denials, v))
           options.deny = *d;
         else
           bad = "--deny " + v;
       }},
      {"--seconds",
       [&](const std::string& v) {
         if (auto n = positive_number(v))
           options.seconds = *n;
         else
           bad = "--seconds " + v;
       }},
  };

  bool mode_given = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Help does not stop parsing, so "--help --bogus" still returns the unknown-argument error.
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (auto setter = valued.find(argument); setter != valued.end()) {
      // A value option given as the last argument has nothing to take.
      if (i + 1 == arguments.size()) return usage_error(argument + " needs a value");
      // The ++i consumes the next argument whatever it is, so "--output --help" makes "--help" the
      // output directory.
      setter->second(arguments[++i]);
      if (bad) return usage_error("invalid value: " + *bad);
    } else if (auto mode = choice(modes, argument); mode && !mode_given) {
      options.mode = *mode;
      mode_given = true;
    } else {
      return usage_error("unknown argument: " + argument);
    }
  }
  // Counts the camera sources given; --mount is accepted even without --camera.
  const int cameras = int(options.video_file.has_value()) + int(options.camera_device.has_value()) +
                      int(options.image_file.has_value());
  if (cameras > 1) return usage_error("choose one of --video, --camera and --image");
  return options;
}

}  // namespace molk_demo
