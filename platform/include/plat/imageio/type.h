#pragma once
// Image file types that image destinations write.

namespace plat::imageio {

enum class Type { gif };

}  // namespace plat::imageio
