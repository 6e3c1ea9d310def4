#pragma once
// The metadata of sample buffers that the engine's photos read and extend: TIFF entries merged
// into a frame's TIFF attachment (or any TIFF dictionary), and the frame's propagated
// attachments.
//
// Threads: free functions on immutable buffers, callable from any thread. "Attaching" gives a new
// buffer sharing the samples.

#include <optional>

#include <plat/base/value.h>
#include <plat/media/sample_buffer.h>

namespace molk_zuzo {

// TIFF entries merged: the additions themselves when `existing` is not a dictionary, else every
// addition followed by the existing entries, which win over an addition of the same key.
plat::base::Dict merged_tiff_entries(const std::optional<plat::base::Value>& existing,
                                     const plat::base::Dict& additions);

// The buffer with `additions` merged into its TIFF dictionary attachment (key
// plat::imageio::key::tiff, propagated), as merged_tiff_entries merges them.
plat::media::SampleBufferRef append_metadata_additions(
    const plat::media::SampleBufferRef& sample_buffer, const plat::base::Dict& additions);

// The buffer's propagated attachments; none when it has none.
std::optional<plat::base::Dict> sample_buffer_metadata(
    const plat::media::SampleBufferRef& sample_buffer);

}  // namespace molk_zuzo
