/*
 * Makes test media by running the ffmpeg command line through the shell, and damages files in a
 * repeatable way.
 */
#include <plat/testing/test_movies.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace plat::testing {

namespace {

bool run_ffmpeg(const std::string& arguments, const std::string& path) {
  // The path is single-quoted for the shell, and -y overwrites an existing file. Success means the
  // command exited 0.
  const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace

bool make_test_pattern_movie(const std::string& path, double seconds) {
  // A GOP of 15 at 30 frames per second puts a keyframe every half second.
  return run_ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=30:duration=" + std::to_string(seconds) +
                        " -c:v libx264 -g 15 -pix_fmt yuv420p -f mp4",
                    path);
}

bool make_sound_only_file(const std::string& path, double seconds) {
  return run_ffmpeg("-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) + " -f wav",
                    path);
}

bool damage_file(const std::string& path, double from, double to) {
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // from and to are fractions of the file size: for 1000 bytes, 0.5 and 0.6 overwrite bytes 500 to
  // 599. The fixed seed gives the same noise on every run.
  const auto begin = static_cast<size_t>(bytes.size() * from);
  const auto end = static_cast<size_t>(bytes.size() * to);
  std::mt19937 noise(1);
  for (size_t i = begin; i < end && i < bytes.size(); ++i) bytes[i] = static_cast<char>(noise());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace plat::testing
