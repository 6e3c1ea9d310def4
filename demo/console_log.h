#pragma once
// The library's console lines, kept in a file as a device keeps its log, and read back by the
// demo where the library tells a host nothing else (why the card model cannot be used).
//
// Threads: main thread.

#include <cstdint>
#include <string>
#include <vector>

#include <plat/base/status.h>

namespace molk_demo {

// From now on the library's console lines are appended to the file at `path`.
plat::base::Status keep_console_in(const std::string& path);

// A place in the console file, and the whole lines written after it.
uint64_t console_end();
std::vector<std::string> console_lines_since(uint64_t place);

}  // namespace molk_demo
