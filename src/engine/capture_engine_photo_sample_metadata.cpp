#include <molk_zuzo/engine/capture_engine_photo_sample_metadata.h>

#include <string>

#include <plat/imageio/property_keys.h>

namespace molk_zuzo {

plat::media::SampleBufferRef append_metadata_additions(
    const plat::media::SampleBufferRef& sample_buffer, const plat::base::Dict& additions) {
  const auto existing = sample_buffer->attachment(plat::imageio::key::tiff);
  const plat::base::Dict* existing_entries = existing ? existing->dict_if() : nullptr;
  plat::base::Dict merged = additions;
  if (existing_entries)
    for (const auto& [key, value] : *existing_entries) merged[key] = value;
  return sample_buffer->with_attachment(std::string(plat::imageio::key::tiff), std::move(merged),
                                        plat::media::AttachmentMode::should_propagate);
}

std::optional<plat::base::Dict> sample_buffer_metadata(
    const plat::media::SampleBufferRef& sample_buffer) {
  return sample_buffer->attachments(plat::media::AttachmentMode::should_propagate);
}

}  // namespace molk_zuzo
