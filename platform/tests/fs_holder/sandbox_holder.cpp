// A second process for the sandbox tests: uses the sandbox at argv[1] as a host would, writes
// "video_raw.mp4" in its Documents, prints its Documents path, and keeps the sandbox until its
// standard input closes.

#include <cstdio>
#include <string>

#include <plat/base/data.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  plat::fs::Sandbox::set_root(argv[1]);
  const std::string documents = plat::fs::directory_url(plat::fs::Directory::documents).path();
  const std::string mine = "the holder's clip";
  if (!plat::fs::write_file_atomically(documents + "/video_raw.mp4",
                                       plat::base::Data(mine.data(), mine.size()))) {
    return 1;
  }
  std::printf("%s\n", documents.c_str());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
