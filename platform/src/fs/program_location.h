#pragma once
// Where the running program lives, from /proc/self/exe.

#include <string>

namespace plat::fs::program {

std::string directory();
std::string name();

}  // namespace plat::fs::program
