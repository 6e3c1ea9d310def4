/*
 * Opens capture devices through FFmpeg's device layer and checks V4L2 video nodes. open_device
 * loads and registers libavdevice once per process, then opens the named device kind at a URL with
 * string options and reads its stream info. Each failure comes back as a source_unavailable error
 * carrying FFmpeg's text. probe_video_node asks the kernel whether a node can capture video and
 * keeps no descriptor open.
 */
#include "capture/device_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <libavdevice/version.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "capture/source_errors.h"

namespace plat::capture::detail {

namespace {

struct DictionaryDeleter {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

// libavdevice and what it brings (libavfilter, the sound and display servers' libraries) are
// loaded with the first device opened, so that a process that only plays files never maps them.
// The library stays loaded. An empty text when the devices are registered, else why not.
const std::string& register_devices_once() {
  static std::once_flag once;
  // Allocated and never freed, so the returned reference stays valid through static destruction.
  static auto* failure = new std::string;
  std::call_once(once, [] {
    av::ff::quiet_logs();
    // The soname carries the major version of the headers compiled against, so the library loaded
    // matches them.
    const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* register_all = library ? dlsym(library, "avdevice_register_all") : nullptr;
    if (!register_all) {
      // When dlopen and dlsym both succeeded but the symbol's address is null, dlerror gives
      // nothing, hence the fallback text.
      const char* why = dlerror();
      *failure = "cannot load " + name + ": " + (why ? why : "no avdevice_register_all");
      return;
    }
    reinterpret_cast<void (*)()>(register_all)();
  });
  return *failure;
}

}  // namespace

base::Result<av::ff::InputPtr> open_device(const std::string& input_format, const std::string& url,
                                           const std::map<std::string, std::string>& options) {
  if (const std::string& failure = register_devices_once(); !failure.empty())
    return source_error(ErrorCode::source_unavailable, failure);
  const AVInputFormat* format = av_find_input_format(input_format.c_str());
  if (!format)
    return source_error(ErrorCode::source_unavailable, "unknown device kind " + input_format);
  AVDictionary* raw_options = nullptr;
  for (const auto& [key, value] : options) {
    const int rc = av_dict_set(&raw_options, key.c_str(), value.c_str(), 0);
    if (rc < 0) {
      // No owner holds the partly built dictionary yet, so it is freed here before returning.
      av_dict_free(&raw_options);
      return source_error(ErrorCode::source_unavailable, av::ff::error_text(rc));
    }
  }
  std::unique_ptr<AVDictionary, DictionaryDeleter> owned_options(raw_options);
  AVFormatContext* raw = nullptr;
  // avformat_open_input replaces the dictionary with one holding the options it did not use, so
  // ownership is handed over for the call and taken back after it.
  AVDictionary* options_in_use = owned_options.release();
  int rc = avformat_open_input(&raw, url.c_str(), format, &options_in_use);
  owned_options.reset(options_in_use);
  if (rc < 0)
    return source_error(ErrorCode::source_unavailable,
                        "cannot open " + url + ": " + av::ff::error_text(rc));
  av::ff::InputPtr input(raw);
  rc = avformat_find_stream_info(input.get(), nullptr);
  if (rc < 0)
    return source_error(ErrorCode::source_unavailable,
                        "cannot read " + url + ": " + av::ff::error_text(rc));
  return input;
}

base::Status probe_video_node(const std::string& path) {
  // Opened non-blocking so the open itself does not wait on the device; the descriptor is closed
  // before the answer is checked.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return source_error(ErrorCode::source_unavailable,
                        "cannot open " + path + ": " + std::strerror(errno));
  v4l2_capability capability{};
  const bool answered = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
  ::close(fd);
  // When the driver reports per-node device_caps, those describe this node; otherwise the
  // whole-device capabilities are used. A failed ioctl leaves the struct zeroed and is rejected
  // below.
  const uint32_t capabilities = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
                                     ? capability.device_caps
                                     : capability.capabilities;
  if (!answered || !(capabilities & V4L2_CAP_VIDEO_CAPTURE))
    return source_error(ErrorCode::source_unavailable, path + ": not a video capture device");
  return {};
}

}  // namespace plat::capture::detail
