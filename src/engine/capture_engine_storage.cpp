/*
 * Answers whether the engine can capture, from the free space on the volume holding the documents
 * directory, from whether any built-in camera kind is present, and for photos from whether the
 * session is running. Both checks demand more than minimum_free_bytes, and free space reads as 0
 * whenever it cannot be found, so an unknown volume blocks capture.
 */
#include <plat/capture/discovery.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>

#include <molk_zuzo/engine/available_storage.h>
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

uint64_t available_storage_space_in_bytes() {
  const auto documents = plat::fs::search_paths(plat::fs::Directory::documents);
  // No documents directory gives 0, which fails every check against minimum_free_bytes.
  if (documents.empty()) return 0;
  // The last of the returned search paths is the one measured.
  const auto free = plat::fs::free_bytes(documents.back());
  if (!free) {
    plat::log::print("could not determine user attributes of file system");
    return 0;
  }
  return free.value();
}

bool CaptureEngine::is_video_capture_supported() const {
  using plat::capture::DeviceType;
  // A single camera of any listed kind, at any position, is enough; an empty discovery result
  // means no video capture.
  return !plat::capture::discover(
              {DeviceType::built_in_wide_angle_camera(), DeviceType::built_in_telephoto_camera(),
               DeviceType::built_in_dual_camera(), DeviceType::built_in_true_depth_camera(),
               DeviceType::built_in_ultra_wide_camera(), DeviceType::built_in_dual_wide_camera(),
               DeviceType::built_in_triple_camera()},
              plat::media::MediaType::video, plat::capture::Position::unspecified)
              .empty();
}

bool CaptureEngine::can_capture_video() const {
  return is_video_capture_supported() && available_storage_space_in_bytes() > minimum_free_bytes;
}

bool CaptureEngine::can_capture_photo() const {
  const auto session = capture_session();
  // Photo capture needs a running session but does not repeat the camera discovery.
  return session && session->is_running() &&
         available_storage_space_in_bytes() > minimum_free_bytes;
}

}  // namespace molk_zuzo
