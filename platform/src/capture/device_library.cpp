#include "capture/device_library.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/dict.h>
}

#include "capture/source_errors.h"

namespace plat::capture::detail {

namespace {

struct DictionaryDeleter {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

void register_devices_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    av::ff::quiet_logs();
    avdevice_register_all();
  });
}

}  // namespace

base::Result<av::ff::InputPtr> open_device(const std::string& input_format, const std::string& url,
                                           const std::map<std::string, std::string>& options) {
  register_devices_once();
  const AVInputFormat* format = av_find_input_format(input_format.c_str());
  if (!format)
    return source_error(ErrorCode::source_unavailable, "unknown device kind " + input_format);
  AVDictionary* raw_options = nullptr;
  for (const auto& [key, value] : options) {
    const int rc = av_dict_set(&raw_options, key.c_str(), value.c_str(), 0);
    if (rc < 0) {
      av_dict_free(&raw_options);
      return source_error(ErrorCode::source_unavailable, av::ff::error_text(rc));
    }
  }
  std::unique_ptr<AVDictionary, DictionaryDeleter> owned_options(raw_options);
  AVFormatContext* raw = nullptr;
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
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return source_error(ErrorCode::source_unavailable,
                        "cannot open " + path + ": " + std::strerror(errno));
  v4l2_capability capability{};
  const bool answered = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
  ::close(fd);
  const uint32_t capabilities = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
                                     ? capability.device_caps
                                     : capability.capabilities;
  if (!answered || !(capabilities & V4L2_CAP_VIDEO_CAPTURE))
    return source_error(ErrorCode::source_unavailable, path + ": not a video capture device");
  return {};
}

}  // namespace plat::capture::detail
