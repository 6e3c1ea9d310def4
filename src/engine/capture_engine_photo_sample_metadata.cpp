/*
 * Merges TIFF entries where the existing entries win over the additions. Applies the merge to a
 * sample buffer's TIFF attachment and reads back its propagating attachments.
 */
#include <molk_zuzo/engine/capture_engine_photo_sample_metadata.h>

#include <string>

#include <plat/imageio/property_keys.h>

namespace molk_zuzo {

plat::base::Dict merged_tiff_entries(const std::optional<plat::base::Value>& existing,
                                     const plat::base::Dict& additions) {
  // Starts from the additions and overwrites them with existing keys. E.g. additions {S: x, A: y}
  // with existing {S: z} gives {S: z, A: y}. An existing value that is not a dictionary is
  // ignored.
  plat::base::Dict merged = additions;
  if (const plat::base::Dict* existing_entries = existing ? existing->dict_if() : nullptr)
    for (const auto& [key, value] : *existing_entries) merged[key] = value;
  return merged;
}

plat::media::SampleBufferRef append_metadata_additions(
    const plat::media::SampleBufferRef& sample_buffer, const plat::base::Dict& additions) {
  // Returns a buffer carrying the merged attachment; `sample_buffer` must be non-null because it
  // is dereferenced.
  return sample_buffer->with_attachment(
      std::string(plat::imageio::key::tiff),
      merged_tiff_entries(sample_buffer->attachment(plat::imageio::key::tiff), additions),
      plat::media::AttachmentMode::should_propagate);
}

std::optional<plat::base::Dict> sample_buffer_metadata(
    const plat::media::SampleBufferRef& sample_buffer) {
  // Only attachments in propagating mode are returned, which includes the TIFF entry that
  // append_metadata_additions writes.
  return sample_buffer->attachments(plat::media::AttachmentMode::should_propagate);
}

}  // namespace molk_zuzo
