#pragma once
// Keys of image property dictionaries. The texts are visible to hosts that read metadata
// dictionaries.
//
// GIF: {gif: {gif_loop_count}} as a destination's file properties, {gif: {gif_delay_time}} as a
// frame's properties. TIFF: {tiff: {tiff_software, tiff_artist, tiff_date_time}} in image
// metadata and frame attachments; the three entry keys also stand alone at the top level of a
// photo-output photo dictionary. Orientation: {orientation} at the top level of image metadata.

#include <string_view>

namespace plat::imageio::key {

// A nested dictionary of GIF properties.
inline constexpr std::string_view gif = "GIF";
// Times the animation repeats after its first showing; 0 repeats it endlessly. A number.
inline constexpr std::string_view gif_loop_count = "LoopCount";
// Seconds a frame shows. A number.
inline constexpr std::string_view gif_delay_time = "DelayTime";

// A nested dictionary of TIFF properties.
inline constexpr std::string_view tiff = "TIFF";
// The program that made the image. Text.
inline constexpr std::string_view tiff_software = "Software";
// Who made the image. Text.
inline constexpr std::string_view tiff_artist = "Artist";
// When the image was made. Text.
inline constexpr std::string_view tiff_date_time = "DateTime";

// How the stored picture is turned to show upright: the EXIF orientation, a number from 1 (as
// stored) to 8.
inline constexpr std::string_view orientation = "Orientation";

}  // namespace plat::imageio::key
