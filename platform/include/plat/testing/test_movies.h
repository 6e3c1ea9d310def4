#pragma once
// Small movie files made by the FFmpeg program for tests of sources that end or are damaged:
// a test pattern of a given length, a sound-only file, and a copy whose bytes over a stretch of
// the movie data are overwritten with noise. Any thread; each call waits for the program.

#include <string>

namespace plat::testing {

// An H.264 MP4 of `seconds` of FFmpeg's test pattern at 160 × 120 and 30 frames per second, a key
// frame every half second. False when the program fails.
bool make_test_pattern_movie(const std::string& path, double seconds);
// A WAV file of `seconds` of a tone: a file FFmpeg opens that has no picture.
bool make_sound_only_file(const std::string& path, double seconds);
// Overwrites the bytes of `path` between the fractions `from` and `to` of its length (0…1) with
// fixed noise. False when the file cannot be read or written.
bool damage_file(const std::string& path, double from, double to);

}  // namespace plat::testing
