#pragma once
// Public dictionary keys of the camera engine and its clips; each holds its own name.
// The engine writes the metadata, JPEG, cropped-JPEG and file-data entries of a photo
// dictionary, never the raw-image and thumbnail ones.

#include <string_view>

namespace molk_zuzo {

inline constexpr std::string_view CaptureEnginePhotoMetadataKey = "CaptureEnginePhotoMetadataKey";
inline constexpr std::string_view CaptureEnginePhotoJPEGKey = "CaptureEnginePhotoJPEGKey";
inline constexpr std::string_view CaptureEnginePhotoCroppedJPEGKey = "CaptureEnginePhotoCroppedJPEGKey";
inline constexpr std::string_view CaptureEnginePhotoRawImageKey = "CaptureEnginePhotoRawImageKey";
inline constexpr std::string_view CaptureEnginePhotoThumbnailKey = "CaptureEnginePhotoThumbnailKey";
inline constexpr std::string_view CaptureEnginePhotoFileDataKey = "CaptureEnginePhotoFileDataKey";
inline constexpr std::string_view CaptureEngineClipFilenameKey = "CaptureEngineClipFilenameKey";
inline constexpr std::string_view CaptureEngineClipInfoDictKey = "CaptureEngineClipInfoDictKey";

}  // namespace molk_zuzo
