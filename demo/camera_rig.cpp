#include "camera_rig.h"

#include <filesystem>
#include <system_error>

#include <opencv2/imgproc.hpp>

#include <plat/av/asset.h>
#include <plat/capture/device_spec.h>
#include <plat/capture/sim.h>
#include <plat/capture/sources.h>

#include "card_scene.h"
#include "picture_file.h"
#include "picture_size.h"
#include "still_camera.h"

namespace molk_demo {

namespace {

using plat::base::Error;
using CameraMount = plat::capture::Mount;

Error rig_error(int code, std::string text) { return Error("molk_demo", code, std::move(text)); }

plat::base::Status check_readable_file(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return rig_error(plat::base::code::not_found, "no such file: " + path);
  }
  return {};
}

// Refuses a picture whose header gives more than `max_picture_pixels`, before it is decoded.
plat::base::Status check_picture_size(const std::string& path) {
  const auto size = read_picture_size(path);
  if (!size) return size.error();
  // Divided, not multiplied: a header may give each side up to 2^32 - 1, whose product
  // overflows.
  if (size->width > max_picture_pixels / size->height) {
    return rig_error(plat::base::code::invalid_argument,
                     path + " is " + std::to_string(size->width) + "x" +
                         std::to_string(size->height) + ": pictures of at most " +
                         std::to_string(max_picture_pixels / 1'000'000) +
                         " million pixels are shown");
  }
  return {};
}

CameraMount mount_of(const DemoOptions& options) {
  return options.mount == Mount::upright ? CameraMount::portrait_phone : CameraMount::as_sensor;
}

// The face recording's microphone: with a webcam the host's default microphone; with a movie
// played as the camera the movie's own sound when it has any; otherwise silence.
plat::capture::AudioSourceFactory face_microphone(const DemoOptions& options) {
  if (options.camera_device) return plat::capture::device_microphone("pulse", "default");
  if (!options.image_file) {
    const std::string video = options.video_file.value_or(default_face_video);
    if (!plat::av::Asset::open(plat::fs::Url::file(video))->tracks(plat::media::MediaType::audio)
             .empty()) {
      return plat::capture::file_microphone(video);
    }
  }
  return plat::capture::synthetic_microphone();
}

// Face and photo modes take a selfie with the front camera; card mode uses the back camera.
bool selfie(const DemoOptions& options) { return options.mode != Mode::card; }

// The picture of an --image file, as BGRA; a selfie's picture is upright, so a phone held
// upright sees it turned a quarter counter-clockwise on its sensor.
plat::base::Result<cv::Mat> still_picture(const DemoOptions& options) {
  if (auto readable = check_readable_file(*options.image_file); !readable) return readable.error();
  if (auto fits = check_picture_size(*options.image_file); !fits) return fits.error();
  const auto picture = read_picture(*options.image_file);
  if (!picture) return picture.error();
  cv::Mat bgra;
  cv::cvtColor(*picture, bgra, cv::COLOR_BGR2BGRA);
  if (selfie(options) && options.mount == Mount::upright) {
    cv::rotate(bgra, bgra, cv::ROTATE_90_COUNTERCLOCKWISE);
  }
  return bgra;
}

plat::base::Result<plat::capture::VideoSourceFactory> camera_source(const DemoOptions& options) {
  if (options.camera_device) {
    return plat::capture::device_camera("v4l2", *options.camera_device, mount_of(options));
  }
  if (options.image_file) {
    auto picture = still_picture(options);
    if (!picture) return picture.error();
    return still_camera(*picture);
  }
  if (options.video_file || selfie(options)) {
    const std::string video = options.video_file.value_or(default_face_video);
    if (auto readable = check_readable_file(video); !readable) return readable.error();
    const CameraMount mount = selfie(options) ? mount_of(options) : CameraMount::as_sensor;
    return plat::capture::file_camera(video, mount);
  }
  cv::Mat bgra;
  cv::cvtColor(default_card_scene(), bgra, cv::COLOR_RGB2BGRA);
  return still_camera(bgra);
}

std::string camera_name(const DemoOptions& options) {
  if (options.camera_device) return "camera " + *options.camera_device;
  if (options.image_file) return "image " + *options.image_file;
  if (options.video_file) return "video " + *options.video_file;
  return selfie(options) ? std::string("video ") + default_face_video : "card scene";
}

// Opens the camera as the session will and reads one picture.
plat::base::Status probe_camera(const plat::capture::VideoSourceFactory& factory,
                                const std::string& name) {
  const plat::capture::FrameRequest request{1280, 720, 30};
  auto source = factory();
  if (auto opened = source->open(request); !opened) {
    return rig_error(opened.error().code,
                     name + " cannot be opened: " + opened.error().description);
  }
  cv::Mat picture(request.height, request.width, CV_8UC4);
  auto read = source->read_into(picture);
  source->close();
  if (!read)
    return rig_error(read.error().code, name + " gives no picture: " + read.error().description);
  return {};
}

plat::base::Status probe_microphone(const plat::capture::AudioSourceFactory& factory) {
  auto source = factory();
  auto opened = source->open();
  source->close();
  if (!opened) {
    return rig_error(opened.error().code,
                     "the microphone cannot be opened: " + opened.error().description);
  }
  return {};
}

void set_access_answers(const DemoOptions& options) {
  using plat::capture::sim::AccessPolicy;
  using plat::media::MediaType;
  // Not asked yet: the library asks, and the user answers as the options say.
  for (MediaType media : {MediaType::video, MediaType::audio}) {
    const bool denied = (media == MediaType::video && options.deny == DeniedAccess::camera) ||
                        (media == MediaType::audio && options.deny == DeniedAccess::microphone);
    plat::capture::sim::set_authorization(media, plat::capture::AuthStatus::not_determined);
    plat::capture::sim::set_access_policy(media, denied ? AccessPolicy::deny : AccessPolicy::grant);
  }
}

}  // namespace

cv::Mat default_card_scene() {
  // The card lies across the sensor's picture as a card held level before a phone held upright
  // does: over grid rows 3..26 and columns 11..19, its top edge on the picture's left. The
  // symbol sits near the card's top-left corner (bottom left in the picture), the cccd_mt patch
  // right of the card's middle.
  const std::vector<tflite_gen::Marker> markers = {{0, 3, 11},  {0, 3, 19},  {0, 26, 11},
                                                   {0, 26, 19}, {1, 23, 13}, {5, 10, 16}};
  const cv::Mat plain =
      tflite_gen::card_scene(1280, 720, markers, tflite_gen::CellRange{3, 11, 26, 19});
  // Grain over the desk and the card gives the fine detail of a sharp photograph; the markers
  // keep their exact colours.
  cv::Mat grain(plain.size(), CV_16SC3);
  cv::RNG(20261214).fill(grain, cv::RNG::NORMAL, 0, 24);
  cv::Mat scene;
  cv::add(plain, grain, scene, cv::noArray(), CV_8UC3);
  for (const auto& marker : markers) {
    const cv::Rect cell = tflite_gen::cell_rect(marker.row, marker.col, plain.cols, plain.rows);
    plain(cell).copyTo(scene(cell));
  }
  return scene;
}

plat::base::Status set_up_devices(const DemoOptions& options) {
  auto camera = camera_source(options);
  if (!camera) return camera.error();
  if (auto probed = probe_camera(*camera, camera_name(options)); !probed) return probed;

  const auto position =
      selfie(options) ? plat::capture::Position::front : plat::capture::Position::back;
  std::vector<plat::capture::DeviceSpec> devices = {
      plat::capture::DeviceSpec::camera("demo-camera", position, *camera)};
  if (options.mode == Mode::face) {
    auto microphone = face_microphone(options);
    if (auto probed = probe_microphone(microphone); !probed) return probed;
    devices.push_back(plat::capture::DeviceSpec::microphone("demo-microphone", microphone));
  }
  plat::capture::sim::Registry::install(devices);
  set_access_answers(options);
  return {};
}

}  // namespace molk_demo
